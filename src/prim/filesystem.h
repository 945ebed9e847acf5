// FileSystem: the only door from the program to files.
//
// The channel layer (prim/channels.h) asks this interface to open, create,
// read, write, cut, measure, position and close files. DiskFileSystem
// (prim/diskfilesystem.h) is the one that runs, over the calls of a Disk: the
// real system's, or the in-memory one of the tests and fuzzers; tests wrap it
// to inject the faults an operating system rarely gives. Every call reports
// what went wrong as an FsFault; the channel layer turns that into the failure
// code of the operation that asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisquen {

enum class FsFault {
  none,
  noEntry,       // the file is not there (its folder is)
  noFolder,      // a folder on the way is missing, or not a folder, or a loop of links
  isFolder,      // the path names a folder
  accessDenied,  // permissions
  busy,          // locked, busy or in use
  readOnly,      // read-only file system
  nameTooLong,
  ioError,
  noSpace,         // no space, quota, or the file size limit
  noRoom,          // the folder cannot take another entry
  unidentified,    // opened, but what file it is could not be learned
  noDrive,         // a name relative to a drive that does not exist (or no drives here)
  notReady,        // the drive has no medium
  badMedium,       // the drive cannot read the medium's format
  writeFault,      // the drive failed to write
  heldOpen,        // another program has the file open, and the system will not replace it meanwhile
  notReplaceable,  // the name cannot be replaced by a rename: a file mounted on its own, a folder
                   // where only owners replace, another file system
  other,
};

using FileHandle = int;

/// A name that starts as "C:" names a drive; where there are no drives (POSIX,
/// memory), one that is not there.
inline bool namesADrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

/// What identifies a file whatever its spelling: device and inode, or volume
/// and file index. A file that is not there yet is known by its folder's
/// identity and its name with letters folded to capitals, so two spellings of
/// one new bulletin are still one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileKind { regular, folder, fifo, charDevice, other };

/// What an opening learned of the file it opened, from the open handle itself.
struct OpenedFile {
  FileIdentity identity;
  FileKind kind = FileKind::regular;
  std::int64_t size = 0;
  std::uint32_t links = 1;     // how many names the file has
  bool ownedByRunner = false;  // the user this run runs as owns it
};

struct OpenResult {
  FileHandle handle = -1;
  FsFault fault = FsFault::none;
  OpenedFile file;
  /// On a refusal because the file is held (busy): true when file.identity
  /// still says which file it was, so a channel of this run can be told apart.
  bool identified = false;
};

struct IoResult {
  std::size_t count = 0;
  FsFault fault = FsFault::none;
};

struct SizeResult {
  std::int64_t size = 0;
  FsFault fault = FsFault::none;
};

class FileSystem {
 public:
  /// How long a run waits for another program's hold on a file (a lock, or a
  /// node showing the bulletin) before it gives up.
  static constexpr int lockWaitSeconds = 30;

  virtual ~FileSystem() = default;

  /// Opens an existing file with read access. A folder is refused (isFolder).
  virtual OpenResult openForRead(const std::string& path) = 0;
  /// Opens a file to be written, after checking that it may be written. What
  /// is written to a plain file (or to a missing one) goes to a new file that
  /// close() puts in place of the old one whole, so that anyone looking at the
  /// path sees the old content or the new, never a mix; until then the path
  /// keeps what it held, and nothing is there when nothing was. Where the new
  /// file cannot take the old one's place with the old one's rights, and for a
  /// file with several names, the file is written in place under an exclusive
  /// lock (waited for up to lockWaitSeconds, then busy); a device or a pipe is
  /// written in place. OpenResult::file describes the file the path named
  /// before the opening.
  virtual OpenResult openForWrite(const std::string& path) = 0;
  /// Reads up to n bytes from the current position; count 0 at the end.
  virtual IoResult read(FileHandle handle, char* into, std::size_t n) = 0;
  /// Reads up to n bytes from offset on, whatever the position, which it
  /// leaves where it was; a count below n means the file is shorter. For a
  /// file opened for writing: the content it had when it was opened.
  virtual IoResult readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) = 0;
  /// Writes n bytes at the current position; a count below n means the medium is full.
  virtual IoResult write(FileHandle handle, const char* from, std::size_t n) = 0;
  /// Cuts the file to length 0 (the position goes back to its start).
  virtual FsFault cutToEmpty(FileHandle handle) = 0;
  virtual SizeResult size(FileHandle handle) = 0;
  /// Sets the position, in bytes from the start.
  virtual FsFault setPosition(FileHandle handle, std::int64_t offset) = 0;
  /// Closes; for a file opened for writing, puts what was written in place
  /// first. A fault means the path keeps what it held before.
  virtual FsFault close(FileHandle handle) = 0;
  /// Closes a file opened for writing without putting what was written in
  /// place: the path keeps what it held, and the new content is removed.
  virtual void discard(FileHandle handle) = 0;
};

}  // namespace brisquen
