// WindowsDisk: the Disk of Windows, through the Win32 API.
//
// A path's bytes are read as UTF-8, or as code page 437 where they are not
// valid UTF-8, and made a full path by the system (a drive's current folder,
// "..", forward slashes, UNC names), then given the \\?\ form so that any
// length works. Names are case-blind by the system's own rules. Reserved
// device names (NUL, CON, COM1, ...) open as devices.
//
// Files are opened for binary transfers. Reading shares the file with every
// other opener (the board may be appending to its log); the file a path to be
// written names is shared the same way, so that another run may still open it
// and wait for its lock. A new file lets others read it and remove it. A file
// is known by its volume serial number and file index, whatever name reached
// it; a link leads to the file it names, and that file is the one replaced.
//
// A file another program holds open cannot be renamed over, whatever the
// sharing it was opened with: rename() then says heldOpen, and it is for the
// caller to try again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prim/disk.h"

namespace brisquen {

class WindowsDisk : public Disk {
 public:
  WindowsDisk() = default;
  ~WindowsDisk() override;
  WindowsDisk(const WindowsDisk&) = delete;
  WindowsDisk& operator=(const WindowsDisk&) = delete;

  OpenResult openFile(const std::string& path) override;
  Target openTarget(const std::string& path) override;
  void closeFolder(FolderHandle folder) override;
  std::vector<std::string> namesIn(FolderHandle folder, const std::string& prefix) override;
  std::optional<OpenedFile> statusOf(FolderHandle folder, const std::string& name) override;
  OpenResult openEntry(FolderHandle folder, const std::string& name) override;
  NewFile createFile(FolderHandle folder, const std::string& name) override;
  FsFault giveName(FileHandle file, FolderHandle folder, const std::string& name) override;
  FsFault rename(FolderHandle folder, const std::string& from, const std::string& to) override;
  FsFault remove(FolderHandle folder, const std::string& name) override;
  FsFault copyRights(FileHandle from, FileHandle to) override;
  bool openFilesBlockRenames() const override { return true; }
  bool tryLock(FileHandle file) override;
  IoResult read(FileHandle file, char* into, std::size_t n) override;
  IoResult readAt(FileHandle file, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle file, const char* from, std::size_t n) override;
  IoResult writeAt(FileHandle file, std::int64_t offset, const char* from, std::size_t n) override;
  FsFault cut(FileHandle file, std::int64_t length) override;
  SizeResult size(FileHandle file) override;
  FsFault setPosition(FileHandle file, std::int64_t offset) override;
  FsFault close(FileHandle file) override;
  std::uint64_t processId() override;
  bool processRuns(std::uint64_t id) override;
  std::uint64_t uniqueNumber() override;
  void pause(int milliseconds) override;

  /// The UTF-16 form of a path's bytes: UTF-8 where they are valid UTF-8, else
  /// code page 437.
  static std::wstring widePath(const std::string& bytes);

 private:
  FileHandle add(void* handle);
  void* handleOf(FileHandle file) const;
  FolderHandle addFolder(std::wstring path);
  /// The full path of name in folder; empty for a folder not held.
  std::wstring pathIn(FolderHandle folder, const std::string& name) const;
  /// What the handle is; owner asks whether the running user owns it too, and
  /// linkItself tells that a link was opened as it is, not followed.
  bool describe(void* handle, const std::wstring& full, OpenedFile& file, bool owner, bool linkItself = false);
  bool ownedByRunner(void* handle);

  std::vector<void*> files_;           // the system's handles, by FileHandle; null once closed
  std::vector<std::wstring> folders_;  // full paths, by FolderHandle; empty once let go
  std::vector<unsigned char> runner_;  // the running user's SID, once asked for
  std::uint64_t made_ = 0;
};

}  // namespace brisquen
