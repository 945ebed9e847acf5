// DryRunFileSystem: opens files as a run does, and writes none.
//
// For the setup check: files are looked up, opened and read on the real Disk
// by the same rules as a run's. A file to be written is only looked at: asked
// whether it may be written and, if plain, opened for reading (a device or a
// pipe is not opened at all); a missing one's folder is asked whether it takes
// a new file. So every refusal a run would meet at the opening shows, while
// what is written goes nowhere and no file is opened for writing. No new
// file, lock or leftover is ever made.
#pragma once

#include <map>
#include <set>
#include <string>

#include "prim/disk.h"
#include "prim/filesystem.h"

namespace brisquen {

class DryRunFileSystem : public FileSystem {
 public:
  explicit DryRunFileSystem(Disk& disk) : disk_(disk) {}
  ~DryRunFileSystem() override;
  DryRunFileSystem(const DryRunFileSystem&) = delete;
  DryRunFileSystem& operator=(const DryRunFileSystem&) = delete;

  OpenResult openForRead(const std::string& path) override;
  OpenResult openForWrite(const std::string& path) override;
  IoResult read(FileHandle handle, char* into, std::size_t n) override;
  IoResult readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;
  void discard(FileHandle handle) override;

  /// Whether path, opened for writing, was a pipe (FIFO): one that a run
  /// writes to only while a program reads it.
  bool wasPipe(const std::string& path) const { return pipes_.count(path) != 0; }

 private:
  /// A file opened for writing: the old file, open (-1 for one not there
  /// yet), and how many bytes a run would have written.
  struct Written {
    FileHandle old = -1;
    std::int64_t size = 0;
  };
  // Handles of files not there yet, far from any the disk gives.
  static constexpr FileHandle firstMissing = 1 << 30;

  Disk& disk_;
  std::map<FileHandle, Written> written_;
  std::set<std::string> pipes_;
  FileHandle nextMissing_ = firstMissing;
};

}  // namespace brisquen
