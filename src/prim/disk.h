// Disk: the calls each system gives for its files, and nothing more.
//
// PosixDisk and WindowsDisk (src/platform/) are the real ones; MemoryDisk
// (tests/support/) keeps files in memory for the tests, the fuzzers and the
// benchmarks. How the program uses these calls (how a bulletin takes the place
// of the old one whole, when it is written in place instead, which leftover
// files go) is written once, in DiskFileSystem (prim/diskfilesystem.h), so
// every system runs the same rules and every test exercises them.
//
// Each call reports what went wrong as an FsFault and never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prim/filesystem.h"

namespace brisquen {

/// A folder held open, so that a path looked up once stays the place where
/// the files are made, renamed and removed, whatever happens to its name.
using FolderHandle = int;

/// A path looked up to be written: the folder it ends in, held open, the
/// file's name there, and the file itself, opened, when it is there.
struct Target {
  FsFault fault = FsFault::none;  // a missing file is no fault: file is -1
  FolderHandle folder = -1;
  std::string name;
  /// Opened with read and write access (write alone for a FIFO); -1 when the
  /// folder holds no such file yet.
  FileHandle file = -1;
  /// The file; for one that is not there yet, its identity only, made of the
  /// folder's and the name's.
  OpenedFile status;
  /// On a refusal because another program holds the file: status.identity
  /// still says which file it was.
  bool identified = false;
  /// The path names a file (which a look at it may leave unopened).
  bool there = false;
};

/// A new file, made in a folder to take the place of another.
struct NewFile {
  FileHandle handle = -1;
  FsFault fault = FsFault::none;
  /// False for a file made without a name (it gets one by giveName), so a
  /// kill before then leaves nothing behind.
  bool named = true;
};

class Disk {
 public:
  virtual ~Disk() = default;

  /// Looks the path up and opens the file it names for reading. A folder is
  /// refused (isFolder).
  virtual OpenResult openFile(const std::string& path) = 0;
  /// Looks the path up to be written: a link leads to the file it names,
  /// which is the one opened and, later, replaced.
  virtual Target openTarget(const std::string& path) = 0;
  /// Looks the path up as openTarget does, for a look that writes nothing: a
  /// plain file is opened for reading alone, once found writable; a device
  /// or a pipe is not opened at all. Where the system cannot tell without
  /// opening, openTarget's opening.
  virtual Target lookAtTarget(const std::string& path) { return openTarget(path); }
  virtual void closeFolder(FolderHandle folder) = 0;

  /// The names in folder that begin with prefix; none when it cannot be listed.
  virtual std::vector<std::string> namesIn(FolderHandle folder, const std::string& prefix) = 0;
  /// What name in folder is, a link not followed; nothing when it cannot be told.
  virtual std::optional<OpenedFile> statusOf(FolderHandle folder, const std::string& name) = 0;
  /// Opens name in folder for reading, a link not followed, without waiting
  /// for anything (a FIFO's other end).
  virtual OpenResult openEntry(FolderHandle folder, const std::string& name) = 0;

  /// Makes a new empty file in folder, readable and writable, named name; where
  /// the system can, without a name until giveName.
  virtual NewFile createFile(FolderHandle folder, const std::string& name) = 0;
  /// Gives a file made without a name the name name in folder.
  virtual FsFault giveName(FileHandle file, FolderHandle folder, const std::string& name) = 0;
  /// Renames from to to in folder, in one step that replaces to. A file that
  /// another program holds open and so may not be replaced now is heldOpen; a
  /// name that cannot be replaced at all (a folder where only owners replace,
  /// a file mounted on its own) is notReplaceable.
  virtual FsFault rename(FolderHandle folder, const std::string& from, const std::string& to) = 0;
  virtual FsFault remove(FolderHandle folder, const std::string& name) = 0;
  /// Gives to the rights of from: its permissions, and as far as this run may
  /// set them its owner and group, its access control list and extended
  /// attributes. A fault when any of them cannot be given.
  virtual FsFault copyRights(FileHandle from, FileHandle to) = 0;
  /// What would refuse this run a new file in folder, found without making
  /// one; none where the system cannot tell that way.
  virtual FsFault mayCreateIn(FolderHandle folder) {
    (void)folder;
    return FsFault::none;
  }
  /// Whether a file of this system that is open here may not be renamed over,
  /// so an old file must be let go before its replacement takes its place.
  virtual bool openFilesBlockRenames() const = 0;

  /// An exclusive lock on the whole file, taken at once or not at all; true
  /// also where the system has no locks. It goes with the file's close.
  virtual bool tryLock(FileHandle file) = 0;

  /// Reads up to n bytes from the position on; count 0 at the end.
  virtual IoResult read(FileHandle file, char* into, std::size_t n) = 0;
  /// Reads up to n bytes from offset on, the position left where it is; a
  /// count below n means the file is shorter.
  virtual IoResult readAt(FileHandle file, std::int64_t offset, char* into, std::size_t n) = 0;
  /// Writes n bytes at the position; a count below n means the medium is full.
  virtual IoResult write(FileHandle file, const char* from, std::size_t n) = 0;
  /// Writes n bytes at offset in one call, the position left where it is; a
  /// count below n means the medium is full.
  virtual IoResult writeAt(FileHandle file, std::int64_t offset, const char* from, std::size_t n) = 0;
  /// Cuts the file (or lengthens it) to length; the position stays.
  virtual FsFault cut(FileHandle file, std::int64_t length) = 0;
  virtual SizeResult size(FileHandle file) = 0;
  virtual FsFault setPosition(FileHandle file, std::int64_t offset) = 0;
  /// Closes the file, and lets go of its lock. A fault of what was written,
  /// where a system reports it only then (a file system over a network).
  virtual FsFault close(FileHandle file) = 0;

  /// This run's process number, and whether a process of that number runs.
  virtual std::uint64_t processId() = 0;
  virtual bool processRuns(std::uint64_t id) = 0;
  /// A number that differs from one call to the next and from run to run.
  virtual std::uint64_t uniqueNumber() = 0;
  virtual void pause(int milliseconds) = 0;
};

}  // namespace brisquen
