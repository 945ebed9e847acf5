// MemoryDisk: files held in memory, for tests, fuzzing and benchmarks; and
// MemoryFileSystem, the program's own DiskFileSystem running on one.
//
// Paths are taken literally (no case folding), and there are no drives. A
// path's folder is everything before its last '/'; the root folder "" always
// exists, others exist once added with addFolder or implied by an added file.
// Besides files, the disk can be told what a real one does now and then: a
// file with a second name, a file of another user, another program's lock or
// open handle, a folder that takes no new file, a rename or a copy of rights
// refused, other runs that still run. Its pauses take no time: they are
// counted, and a test may act at each one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "prim/disk.h"
#include "prim/diskfilesystem.h"

namespace brisquen {

class MemoryDisk : public Disk {
 public:
  /// The process number this disk's run has.
  static constexpr std::uint64_t ownProcess = 4242;

  void addFile(const std::string& path, std::string bytes);
  void addFolder(const std::string& path);
  /// Appends to an existing file in place, as a board logging a call does,
  /// whoever has it open.
  void appendTo(const std::string& path, const std::string& bytes);
  /// A file of hole zero bytes, held as a length only, followed by tail; for
  /// reading (a write or a cut makes it an ordinary file of the tail alone).
  void addSparseFile(const std::string& path, std::int64_t hole, std::string tail);
  /// A character device: reading it gives its bytes, writing it keeps nothing.
  void addDevice(const std::string& path, std::string bytes = {});
  /// A second name for an existing file.
  void addLink(const std::string& path, const std::string& existing);
  /// Marks a file as another user's.
  void giveToAnotherUser(const std::string& path);
  /// What the file's rights are, as an opaque text that a copy of rights carries.
  void setRights(const std::string& path, std::string rights);
  std::string rightsOf(const std::string& path) const;
  /// Another program takes (true) or lets go of (false) the file's lock.
  void lockElsewhere(const std::string& path, bool locked);
  /// Another program opens the file; it lets go when the handle is closed.
  FileHandle holdOpen(const std::string& path);
  /// Whether files open here refuse to be renamed over (heldOpen), as on Windows.
  void setRenamesBlockedByOpenFiles(bool blocked) { renamesBlocked_ = blocked; }
  /// Every new file in folder is refused with fault.
  void refuseNewFiles(const std::string& folder, FsFault fault) { newFileRefusals_[folder] = fault; }
  /// Every rename onto path is refused with fault.
  void refuseRenameOnto(const std::string& path, FsFault fault) { renameRefusals_[path] = fault; }
  /// Every copy of rights is refused with fault.
  void refuseRights(FsFault fault) { rightsRefusal_ = fault; }
  /// A process of that number runs.
  void addLiveProcess(std::uint64_t id) { live_.insert(id); }
  /// Called with the whole time paused so far, at each pause.
  void onPause(std::function<void(int)> act) { onPause_ = std::move(act); }
  int pausedMs() const { return pausedMs_; }

  bool hasFile(const std::string& path) const;
  /// The bytes of a file; empty when it is missing.
  std::string contents(const std::string& path) const;
  /// The paths of all files, in byte order.
  std::vector<std::string> files() const;
  /// How many handles (of files and of folders) are open now.
  std::size_t openHandles() const;

  OpenResult openFile(const std::string& path) override;
  Target openTarget(const std::string& path) override;
  /// As openTarget, but the file is opened for reading alone.
  Target lookAtTarget(const std::string& path) override;
  void closeFolder(FolderHandle folder) override;
  std::vector<std::string> namesIn(FolderHandle folder, const std::string& prefix) override;
  std::optional<OpenedFile> statusOf(FolderHandle folder, const std::string& name) override;
  OpenResult openEntry(FolderHandle folder, const std::string& name) override;
  NewFile createFile(FolderHandle folder, const std::string& name) override;
  FsFault giveName(FileHandle file, FolderHandle folder, const std::string& name) override;
  FsFault rename(FolderHandle folder, const std::string& from, const std::string& to) override;
  FsFault remove(FolderHandle folder, const std::string& name) override;
  FsFault copyRights(FileHandle from, FileHandle to) override;
  FsFault mayCreateIn(FolderHandle folder) override;
  bool openFilesBlockRenames() const override { return renamesBlocked_; }
  bool tryLock(FileHandle file) override;
  IoResult read(FileHandle file, char* into, std::size_t n) override;
  IoResult readAt(FileHandle file, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle file, const char* from, std::size_t n) override;
  IoResult writeAt(FileHandle file, std::int64_t offset, const char* from, std::size_t n) override;
  FsFault cut(FileHandle file, std::int64_t length) override;
  SizeResult size(FileHandle file) override;
  FsFault setPosition(FileHandle file, std::int64_t offset) override;
  FsFault close(FileHandle file) override;
  std::uint64_t processId() override { return ownProcess; }
  bool processRuns(std::uint64_t id) override { return id == ownProcess || live_.count(id) != 0; }
  std::uint64_t uniqueNumber() override { return ++unique_; }
  void pause(int milliseconds) override;

 private:
  struct File {
    std::string bytes;
    std::uint64_t inode = 0;
    FileKind kind = FileKind::regular;
    std::int64_t hole = 0;  // zero bytes ahead of bytes
    bool ownedByRunner = true;
    std::string rights;
    bool lockedElsewhere = false;
    FileHandle lockedBy = -1;
    std::int64_t size() const { return hole + static_cast<std::int64_t>(bytes.size()); }
  };
  struct Open {
    std::shared_ptr<File> file;
    std::int64_t position = 0;
    bool writable = false;
  };
  bool folderExists(const std::string& path) const;
  OpenedFile describe(const std::shared_ptr<File>& file) const;
  FileHandle openHandle(const std::shared_ptr<File>& file, bool writable);
  Open* handle(FileHandle h);
  Target findTarget(const std::string& path, bool writable);
  const std::string* folderPath(FolderHandle folder) const;
  std::string inFolder(FolderHandle folder, const std::string& name) const;

  std::map<std::string, std::shared_ptr<File>> files_;
  std::set<std::string> folders_;
  std::vector<std::unique_ptr<Open>> handles_;
  std::map<FolderHandle, std::string> openFolders_;
  FolderHandle nextFolder_ = 1;
  std::uint64_t nextInode_ = 1;
  std::uint64_t unique_ = 0;
  bool renamesBlocked_ = false;
  std::map<std::string, FsFault> newFileRefusals_;
  std::map<std::string, FsFault> renameRefusals_;
  FsFault rightsRefusal_ = FsFault::none;
  std::set<std::uint64_t> live_;
  std::function<void(int)> onPause_;
  int pausedMs_ = 0;
};

namespace detail {
// Holds the disk, so that it is made before the file system that runs on it
// and goes after it.
struct MemoryDiskHolder {
  MemoryDisk memoryDisk;
};
}  // namespace detail

class MemoryFileSystem : private detail::MemoryDiskHolder, public DiskFileSystem {
 public:
  MemoryFileSystem() : DiskFileSystem(memoryDisk) {}

  MemoryDisk& disk() { return memoryDisk; }
  void addFile(const std::string& path, std::string bytes) { memoryDisk.addFile(path, std::move(bytes)); }
  void addFolder(const std::string& path) { memoryDisk.addFolder(path); }
  void appendTo(const std::string& path, const std::string& bytes) { memoryDisk.appendTo(path, bytes); }
  void addSparseFile(const std::string& path, std::int64_t hole, std::string tail) {
    memoryDisk.addSparseFile(path, hole, std::move(tail));
  }
  void addDevice(const std::string& path, std::string bytes = {}) { memoryDisk.addDevice(path, std::move(bytes)); }
  bool hasFile(const std::string& path) const { return memoryDisk.hasFile(path); }
  std::string contents(const std::string& path) const { return memoryDisk.contents(path); }
  std::vector<std::string> files() const { return memoryDisk.files(); }
  std::size_t openHandles() const { return memoryDisk.openHandles(); }
};

}  // namespace brisquen
