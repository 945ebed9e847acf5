// PosixFileSystem: the FileSystem on a real POSIX system.
//
// Names are matched case-blind, as on the system's home platform: a path
// component that names no entry exactly is matched against its folder's entries
// ignoring ASCII letter case (the first match in byte order wins), so an
// upper-cased configuration path still finds /tmp/board/list.cfg. A lookup or
// folder scan that fails for any reason but a missing name fails the opening:
// no fault can make a name match another file. Calls interrupted by a signal
// are made again.
//
// A plain file opened for writing is replaced whole: the new content goes to
// a file of its own in the same folder (on Linux one without a name until it
// is complete), which close() renames over the old one. A new file that a
// killed run left behind carries a name that starts with a dot and ends
// ".tmp", so no board takes it for a bulletin, and the next run's opening in
// that folder removes it once no living run holds its lock.
//
// A file with several names is written in place, since a rename would part
// its names: under an exclusive lock held from the opening to the close, what
// is written is kept until the close and then written over the old content
// with one call, so that only a kill within that call or just after it (when
// the old content was longer) finds the file half changed.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "prim/filesystem.h"

struct stat;

namespace brisquen {

class PosixFileSystem : public FileSystem {
 public:
  static constexpr const char* leftoverPrefix = ".brisquen-";
  static constexpr const char* leftoverSuffix = ".tmp";

  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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
  /// A new file waiting to take the place of target.
  struct Replacement {
    std::string folder;
    std::string target;
    std::string name;  // its name in folder; empty while it has none
    int oldFd = -1;    // the file it replaces, kept open to be looked at; -1 for none
  };
  /// A file with several names, locked, and what will be written over it.
  struct InPlace {
    FileIdentity identity;
    std::string content;
  };
  FsFault writeOver(int fd, const std::string& content);
  static void letGo(const Replacement& r, bool removeNew);
  /// Makes the new file for target; old is what the path holds, if anything.
  /// On a fault, oldFd stays open for the caller.
  OpenResult startReplacement(const std::string& target, int oldFd, const struct stat* old);
  std::string leftoverName();

  std::map<FileHandle, Replacement> replacements_;
  std::map<FileHandle, InPlace> inPlace_;
  unsigned made_ = 0;
};

}  // namespace brisquen
