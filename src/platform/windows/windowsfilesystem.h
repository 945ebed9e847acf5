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
//
// A plain file opened for writing is replaced whole: the new content goes to
// a file of its own in the same folder, named ".brisquen-<process>-<n>.tmp" so
// that no board takes it for a bulletin, which close() puts in place by one
// replacing rename (MoveFileEx), with the old file's attributes. When another
// program holds the old file open (a node showing it), the rename is refused,
// whatever the sharing; then the new content is copied over the old one, under
// a lock, instead. A new file whose maker no
// longer runs (a killed run) is removed by the next opening in its folder. A
// file with several names is written in place under a lock, in one call at
// the close, as on POSIX.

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
  IoResult readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;
  void discard(FileHandle handle) override;

  /// The UTF-16 form of a path's bytes: UTF-8 where they are valid UTF-8, else
  /// code page 437.
  static std::wstring widePath(const std::string& bytes);

 private:
  /// One open file: what is read or written, and for a write what it takes
  /// the place of.
  struct Slot {
    void* handle = nullptr;  // the system's handle; null once closed
    enum class Writing { no, replacing, inPlace } writing = Writing::no;
    std::wstring target;    // replacing: the path the new file goes to
    std::wstring made;      // replacing: the new file's path
    void* old = nullptr;    // replacing: the old file, to be looked at; null for none
    FileIdentity identity;  // inPlace: the file, locked
    std::string content;    // inPlace: what the close writes over the old content
  };
  OpenResult openForReading(const std::string& path);
  OpenResult startReplacement(const std::wstring& target, void* old);
  OpenResult add(Slot slot, const OpenedFile& file);
  Slot* slotOf(FileHandle handle);
  void* handleOf(FileHandle handle);
  FsFault putInPlace(Slot& slot);
  static void letGoOfOld(Slot& slot);

  std::vector<Slot> slots_;  // by FileHandle
  unsigned made_ = 0;
};

}  // namespace brisquen
