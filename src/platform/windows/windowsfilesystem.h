// WindowsFileSystem: the FileSystem on Windows, through the Win32 API.
//
// A path's bytes are read as UTF-8, or as code page 437 where they are not
// valid UTF-8, and made a full path by the system (a drive's current folder,
// "..", forward slashes, UNC names), then given the \\?\ form so that any
// length works. Names are case-blind by the system's own rules. Files are
// opened for binary transfers: reading shares the file with every other
// opener (the board may be appending to its log), writing lets others read.
// A file is known by its volume serial number and file index, whatever name
// reached it. Reserved device names (NUL, CON, COM1, ...) open as devices.
#pragma once

#include <string>
#include <vector>

#include "prim/filesystem.h"

namespace brisquen {

class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem() = default;
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  OpenResult openForRead(const std::string& path) override;
  OpenResult openForWrite(const std::string& path) override;
  IoResult read(FileHandle handle, char* into, std::size_t n) override;
  IoResult readHead(FileHandle handle, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;

  /// The UTF-16 form of a path's bytes: UTF-8 where they are valid UTF-8, else
  /// code page 437.
  static std::wstring widePath(const std::string& bytes);

 private:
  OpenResult open(const std::string& path, bool forWriting);
  void* handleOf(FileHandle handle) const;

  std::vector<void*> handles_;  // the system's handles, by FileHandle
};

}  // namespace brisquen
