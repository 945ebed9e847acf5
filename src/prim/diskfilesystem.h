// DiskFileSystem: how the program opens, writes and puts files in place, on
// any Disk.
//
// A plain file opened for writing (or a missing one) is replaced whole: what is
// written goes to a new file in the same folder, which close() renames over
// the old one, so anyone looking at the path sees the old content or the new.
// The new file takes the old one's rights first. A new file gets a name only
// where the system cannot make it without one; such a name starts with a dot
// and ends ".tmp", so no board takes it for a bulletin, and carries the
// number of the run that made it.
//
// The file is written in place instead, under an exclusive lock held from the
// opening to the close, where a new file would change something a rename
// cannot keep: a file with several names (a rename would part them), an old
// file whose rights this run may not give a new one, a folder that takes no
// new file, and a name that cannot be renamed over (a folder where only
// owners replace, a file mounted on its own). What is written then is kept
// until the close and written over the old content in one call. A device or a
// pipe is written as it is.
//
// A node that holds the old file open where the system then refuses the
// rename (Windows) is waited for, up to lockWaitSeconds; after that the old
// file stays whole and the close reports it held (heldOpen). Nothing is ever
// copied over a file another program has open.
//
// Before a new file is made in a folder, the leftovers of killed runs there go:
// files of exactly the shape this program names them, of this run's user,
// whose run no longer runs and which nobody holds locked. Nothing else is
// ever removed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "prim/disk.h"
#include "prim/filesystem.h"

namespace brisquen {

class DiskFileSystem : public FileSystem {
 public:
  static constexpr std::string_view newFilePrefix = ".brisquen-";
  static constexpr std::string_view newFileSuffix = ".tmp";

  /// Runs on disk, which outlives it.
  explicit DiskFileSystem(Disk& disk) : disk_(disk) {}
  /// Runs on disk, and owns it.
  explicit DiskFileSystem(std::unique_ptr<Disk> disk) : owned_(std::move(disk)), disk_(*owned_) {}
  ~DiskFileSystem() override;
  DiskFileSystem(const DiskFileSystem&) = delete;
  DiskFileSystem& operator=(const DiskFileSystem&) = delete;

  /// Whether name is one this program gives a new file:
  /// ".brisquen-<run>-<count>-<number>.tmp", digits only; maker is then <run>.
  static bool isNewFileName(std::string_view name, std::uint64_t& maker);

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
  /// A new file that is to take the place of the file named target in folder.
  struct Replacement {
    FolderHandle folder = -1;
    std::string target;
    std::string name;     // the new file's name; empty while it has none
    FileHandle old = -1;  // the file it replaces, open; -1 for none, or once let go
  };
  /// A file written in place, locked, and what will be written over it.
  struct InPlace {
    FileIdentity identity;
    std::string content;
  };

  /// Makes the new file for target; old is the file there, if any. On a
  /// fault nothing is kept, and old stays open for the caller.
  OpenResult startReplacement(FolderHandle folder, const std::string& target, FileHandle old);
  /// Puts the new file h in place of its target; in place over the old one
  /// where the name cannot be renamed over.
  FsFault putInPlace(FileHandle h, Replacement& r);
  /// Writes the content of r's new file over its old file, under its lock.
  FsFault writeOverOld(Replacement& r);
  /// The rename, tried again while another program holds the old file open.
  FsFault renameWithin(const Replacement& r);
  /// Writes content over file's old content with one call, and cuts what is
  /// left of a longer one; a write the medium refuses part of puts back the
  /// old bytes it covered.
  FsFault writeOver(FileHandle file, const std::string& content);
  /// The lock on file, waited for up to lockWaitSeconds.
  bool lockWithin(FileHandle file);
  bool lockedHere(const FileIdentity& identity) const;
  void removeLeftovers(FolderHandle folder);
  std::string newFileName();
  /// Closes the new file h and what it kept open; the new file is removed
  /// unless it took the old one's place.
  void finishReplacement(FileHandle h, Replacement& r, bool removeNew);
  void letGoOfOld(Replacement& r);

  std::unique_ptr<Disk> owned_;
  Disk& disk_;
  std::map<FileHandle, Replacement> replacements_;
  std::map<FileHandle, InPlace> inPlace_;
  unsigned newFiles_ = 0;
};

}  // namespace brisquen
