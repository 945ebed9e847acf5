// PosixDisk: the Disk of a real POSIX system.
//
// Paths are looked up one name at a time from a folder held open, never by
// handing the whole path to the system, so that the folder a file is made,
// renamed and removed in is the one looked at. Names are matched case-blind,
// as on the system's home platform: a name that is not there as typed is
// looked for in capitals, then ignoring ASCII letter case (the first match in
// byte order). A lookup or folder scan that fails for any reason but a missing
// name fails the opening: no fault can make a name match another file.
//
// Where others may write, nothing they made is taken for what was asked:
//  - a symbolic link in a sticky folder that the group or the world may write
//    is followed only when it is the running user's or the folder owner's;
//    any other refuses the opening (accessDenied), whatever the system's own
//    settings for such links;
//  - in a folder the group or the world may write, a name that is not there
//    as typed matches only an entry of the running user, of root or of the
//    folder's owner;
//  - the last name is opened without following a link, and the file opened
//    must be the one looked up, so nothing swapped in meanwhile is written.
//
// New files are made without a name where Linux can (O_TMPFILE), so a kill
// leaves nothing; they get one just before the rename. Calls interrupted by a
// signal are made again.
#pragma once

#include "prim/disk.h"

namespace brisquen {

class PosixDisk : public Disk {
 public:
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
  Target lookAtTarget(const std::string& path) override;
  FsFault mayCreateIn(FolderHandle folder) override;
  bool openFilesBlockRenames() const override { return false; }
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

 private:
  Target openTargetOnce(const std::string& path, bool toWrite, bool& swapped);
  Target findTarget(const std::string& path, bool toWrite);
  unsigned uniqueCalls_ = 0;
};

}  // namespace brisquen
