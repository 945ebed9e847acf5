// PosixFileSystem: the FileSystem on a real POSIX system.
//
// Names are matched case-blind, as on the system's home platform: a path
// component that names no entry exactly is matched against its folder's entries
// ignoring ASCII letter case (the first match in byte order wins), so an
// upper-cased configuration path still finds /tmp/board/list.cfg. A lookup or
// folder scan that fails for any reason but a missing name fails the opening:
// no fault can make a name match another file. Calls interrupted by a signal
// are made again.
#pragma once

#include <string>

#include "prim/filesystem.h"

namespace brisquen {

class PosixFileSystem : public FileSystem {
 public:
  OpenResult openForRead(const std::string& path) override;
  OpenResult openForWrite(const std::string& path) override;
  IoResult read(FileHandle handle, char* into, std::size_t n) override;
  IoResult readHead(FileHandle handle, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;
};

}  // namespace brisquen
