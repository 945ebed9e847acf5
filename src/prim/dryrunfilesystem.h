// DryRunFileSystem: opens files as a run does, and writes none.
//
// For the setup check: files are looked up, opened and read on the real Disk
// by the same rules as a run's, and a file opened for writing is opened (or,
// when it is missing, its folder is asked whether it takes a new file) so
// that every refusal a run would meet shows; but what is written goes
// nowhere, and the close changes nothing. No new file, lock or leftover is
// ever made.
#pragma once

#include <map>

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
  FileHandle nextMissing_ = firstMissing;
};

}  // namespace brisquen
