#include "platform/posix/posixdisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <deque>
#include <set>
#include <string>

#include "prim/writeall.h"

namespace brisquen {

namespace {

// A call interrupted by a signal is made again; every other result stands.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

#ifdef O_PATH
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// How many links one lookup follows before it takes them for a loop.
constexpr int linkHops = 40;
// How many times a lookup is made again when the file it found was replaced
// before it could be opened.
constexpr int lookUpTries = 20;

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool sameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

std::string inCapitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

FsFault faultOf(int err) {
  switch (err) {
    case ENOENT:
      return FsFault::noEntry;
    case ENOTDIR:
    case ELOOP:
      return FsFault::noFolder;
    case EISDIR:
      return FsFault::isFolder;
    case EACCES:
    case EPERM:
      return FsFault::accessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return FsFault::busy;
    case EROFS:
      return FsFault::readOnly;
    case ENAMETOOLONG:
      return FsFault::nameTooLong;
    case EIO:
      return FsFault::ioError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FsFault::noSpace;
    case EMLINK:
      return FsFault::noRoom;
    default:
      return FsFault::other;
  }
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode)) return FileKind::charDevice;
  return FileKind::other;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

OpenedFile describe(const struct stat& st) {
  OpenedFile file;
  file.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
  file.kind = kindOf(st.st_mode);
  file.size = static_cast<std::int64_t>(st.st_size);
  file.links = static_cast<std::uint32_t>(st.st_nlink);
  file.ownedByRunner = st.st_uid == ::geteuid();
  return file;
}

FsFault closeDescriptor(int fd) {
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(fd) != 0 && errno != EINTR) return faultOf(errno);
  return FsFault::none;
}

// A folder that users other than its owner may write: its entries may be
// anyone's.
bool othersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Whether the running user may take entry, a twin of the name asked for, in
// a folder that others may write.
bool trustedTwin(const struct stat& folder, const struct stat& entry) {
  if (!othersMayWrite(folder)) return true;
  return entry.st_uid == ::geteuid() || entry.st_uid == 0 || entry.st_uid == folder.st_uid;
}

// Whether a link in folder may be followed: in a sticky folder others may
// write, only the running user's own links and the folder owner's.
bool trustedLink(const struct stat& folder, const struct stat& link) {
  if ((folder.st_mode & S_ISVTX) == 0 || !othersMayWrite(folder)) return true;
  return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The entry of folder that stands for a name not there as typed: the name in
// capitals, or else the first entry in byte order equal to it ignoring case;
// in a folder others may write, only one of a user trusted there. Empty when
// there is none. A folder that cannot be listed is a fault, except one that may
// not be listed: then only the exact name can be found.
FsFault twinOf(int folder, const struct stat& folderStatus, const std::string& name, std::string& match) {
  match.clear();
  struct stat st;
  if (const std::string capitals = inCapitals(name); capitals != name) {
    if (retried([&] { return ::fstatat(folder, capitals.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) == 0) {
      if (trustedTwin(folderStatus, st)) {
        match = capitals;
        return FsFault::none;
      }
    } else if (errno != ENOENT) {
      return faultOf(errno);
    }
  }
  const int listing = retried([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return errno == EACCES ? FsFault::none : faultOf(errno);
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return faultOf(errno);
  }
  std::set<std::string> twins;
  FsFault fault = FsFault::none;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno != 0) fault = faultOf(errno);
      break;
    }
    if (sameIgnoringCase(name, entry->d_name)) twins.insert(entry->d_name);
  }
  if (fault == FsFault::none) {
    for (const std::string& twin : twins) {
      if (retried([&] { return ::fstatat(folder, twin.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
        if (errno == ENOENT) continue;
        fault = faultOf(errno);
        break;
      }
      if (trustedTwin(folderStatus, st)) {
        match = twin;
        break;
      }
    }
  }
  ::closedir(dir);
  if (fault != FsFault::none) match.clear();
  return fault;
}

// The parts of a path, in order; empty ones and "." left out.
void splitInto(const std::string& path, std::deque<std::string>& parts) {
  std::deque<std::string> found;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    std::string part = path.substr(i, slash - i);
    if (!part.empty() && part != ".") found.push_back(std::move(part));
    i = slash + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

// Where a path leads: the folder its last name is in, held open, that name as
// it is there, and what it names (not followed, and never a link). A missing
// last name is noEntry with the folder found; a missing folder on the way is
// noFolder.
struct Place {
  int folder = -1;
  std::string name;
  struct stat status {};
  FsFault fault = FsFault::none;
};

int openRoot(bool absolute) {
  return retried([&] { return ::open(absolute ? "/" : ".", folderFlags); });
}

Place lookUp(const std::string& path) {
  Place place;
  if (path.empty()) {
    place.fault = FsFault::noEntry;
    return place;
  }
  std::deque<std::string> parts;
  splitInto(path, parts);
  int folder = openRoot(path[0] == '/');
  auto fail = [&](FsFault fault) {
    if (folder >= 0) ::close(folder);
    place.folder = -1;
    place.fault = fault;
    return place;
  };
  if (folder < 0) return fail(faultOf(errno));
  if (parts.empty()) return fail(FsFault::isFolder);  // "/" or "."
  int hops = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    struct stat here;
    if (retried([&] { return ::fstat(folder, &here); }) != 0) return fail(faultOf(errno));
    struct stat st;
    if (part != ".." && retried([&] { return ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
      if (errno != ENOENT) return fail(errno == ENOTDIR ? FsFault::noFolder : faultOf(errno));
      std::string match;
      if (const FsFault f = twinOf(folder, here, part, match); f != FsFault::none) return fail(f);
      if (match.empty()) {
        if (!last) return fail(FsFault::noFolder);
        // A missing file keeps its name as written, in the folder found.
        place.folder = folder;
        place.name = part;
        place.fault = FsFault::noEntry;
        return place;
      }
      part = match;
      if (retried([&] { return ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
        return fail(faultOf(errno));
      }
    }
    if (part != ".." && S_ISLNK(st.st_mode)) {
      if (!trustedLink(here, st)) return fail(FsFault::accessDenied);
      if (++hops > linkHops) return fail(FsFault::noFolder);
      std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = retried([&] { return ::readlinkat(folder, part.c_str(), to.data(), to.size()); });
      if (n < 0) return fail(faultOf(errno));
      if (n == 0 || static_cast<std::size_t>(n) >= to.size()) return fail(FsFault::noFolder);
      to.resize(static_cast<std::size_t>(n));
      if (to[0] == '/') {
        ::close(folder);
        folder = openRoot(true);
        if (folder < 0) return fail(faultOf(errno));
      }
      const std::size_t before = parts.size();
      splitInto(to, parts);
      // A link to "/" or "." itself leads to the folder it stands in.
      if (parts.size() == before && last) return fail(FsFault::isFolder);
      continue;
    }
    if (last && part != "..") {
      place.folder = folder;
      place.name = part;
      place.status = st;
      return place;
    }
    if (part != ".." && !S_ISDIR(st.st_mode)) return fail(FsFault::noFolder);
    const int next = retried([&] { return ::openat(folder, part.c_str(), folderFlags); });
    if (next < 0) return fail(errno == ELOOP || errno == ENOTDIR ? FsFault::noFolder : faultOf(errno));
    struct stat opened;
    if (retried([&] { return ::fstat(next, &opened); }) != 0 || (part != ".." && !sameFile(opened, st))) {
      ::close(next);
      return fail(FsFault::accessDenied);  // swapped while it was looked at
    }
    ::close(folder);
    folder = next;
    if (last) return fail(FsFault::isFolder);  // a path ending in ".."
  }
  return fail(FsFault::noEntry);
}

// Opens the last name of place, not following a link, and checks that the
// file opened is the one looked up (swapped tells, when it is not). A FIFO is opened without waiting for its
// other end, then goes back to blocking transfers.
OpenResult openPlaced(const Place& place, int flags, bool& swapped) {
  swapped = false;
  const bool fifo = S_ISFIFO(place.status.st_mode);
  const int fd = retried([&] {
    return ::openat(place.folder, place.name.c_str(),
                    flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
  });
  if (fd < 0) {
    // Gone, or a link now: made or renamed there since it was looked up.
    swapped = errno == ENOENT || errno == ELOOP;
    return {-1, errno == ELOOP ? FsFault::accessDenied : faultOf(errno), {}};
  }
  struct stat st;
  if (retried([&] { return ::fstat(fd, &st); }) != 0) {
    ::close(fd);
    return {-1, FsFault::unidentified, {}};
  }
  if (!sameFile(st, place.status)) {
    ::close(fd);
    swapped = true;
    return {-1, FsFault::accessDenied, {}};
  }
  if (fifo) {
    const int status = retried([&] { return ::fcntl(fd, F_GETFL); });
    if (status >= 0) retried([&] { return ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK); });
  }
  return {fd, FsFault::none, describe(st)};
}

}  // namespace

OpenResult PosixDisk::openFile(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  for (int tries = 1;; ++tries) {
    Place place = lookUp(path);
    if (place.folder >= 0 && place.fault == FsFault::none && S_ISDIR(place.status.st_mode)) {
      place.fault = FsFault::isFolder;
    }
    OpenResult opened{-1, place.fault, {}};
    bool swapped = false;
    if (place.fault == FsFault::none) opened = openPlaced(place, O_RDONLY, swapped);
    if (place.folder >= 0) ::close(place.folder);
    // Another run may rename its new file over the one looked up at any time:
    // the lookup is made again.
    if (!swapped || tries == lookUpTries) return opened;
  }
}

Target PosixDisk::openTarget(const std::string& path) { return findTarget(path, true); }

Target PosixDisk::lookAtTarget(const std::string& path) { return findTarget(path, false); }

Target PosixDisk::findTarget(const std::string& path, bool toWrite) {
  for (int tries = 1;; ++tries) {
    bool swapped = false;
    Target target = openTargetOnce(path, toWrite, swapped);
    if (!swapped || tries == lookUpTries) return target;
    closeFolder(target.folder);
  }
}

Target PosixDisk::openTargetOnce(const std::string& path, bool toWrite, bool& swapped) {
  Target target;
  if (namesADrive(path)) {
    target.fault = FsFault::noDrive;
    return target;
  }
  Place place = lookUp(path);
  target.folder = place.folder;
  target.name = place.name;
  if (place.fault == FsFault::noEntry && place.folder >= 0) {
    // Nothing there yet: the file is known by its folder and its name.
    struct stat folder;
    if (retried([&] { return ::fstat(place.folder, &folder); }) != 0) {
      target.fault = faultOf(errno);
      return target;
    }
    target.status.identity = {static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
                              inCapitals(place.name)};
    return target;
  }
  if (place.fault == FsFault::none && S_ISDIR(place.status.st_mode)) place.fault = FsFault::isFolder;
  if (place.fault != FsFault::none) {
    target.fault = place.fault;
    return target;
  }
  if (!toWrite) {
    // Only looked at: whether it may be written is asked, not tried, and only
    // a plain file is opened, to be read.
    if (retried([&] {
          return ::faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      target.fault = faultOf(errno);
      return target;
    }
    target.there = true;
    if (!S_ISREG(place.status.st_mode)) {
      target.status = describe(place.status);
      return target;
    }
  }
  // Read access too, so the old file can be looked at before it is replaced;
  // a FIFO opened that way would never miss its reader, so it gets write only.
  const int access = !toWrite ? O_RDONLY : S_ISFIFO(place.status.st_mode) ? O_WRONLY : O_RDWR;
  const OpenResult opened = openPlaced(place, access, swapped);
  target.fault = opened.fault;
  target.file = opened.handle;
  target.status = opened.file;
  target.there = opened.fault == FsFault::none;
  return target;
}

void PosixDisk::closeFolder(FolderHandle folder) {
  if (folder >= 0) ::close(folder);
}

std::vector<std::string> PosixDisk::namesIn(FolderHandle folder, const std::string& prefix) {
  std::vector<std::string> names;
  const int listing = retried([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      break;
    }
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

std::optional<OpenedFile> PosixDisk::statusOf(FolderHandle folder, const std::string& name) {
  struct stat st;
  if (retried([&] { return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    OpenedFile link = describe(st);
    link.kind = FileKind::other;
    return link;
  }
  return describe(st);
}

OpenResult PosixDisk::openEntry(FolderHandle folder, const std::string& name) {
  const int fd = retried(
      [&] { return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return {-1, faultOf(errno), {}};
  struct stat st;
  if (retried([&] { return ::fstat(fd, &st); }) != 0) {
    ::close(fd);
    return {-1, FsFault::unidentified, {}};
  }
  return {fd, FsFault::none, describe(st)};
}

NewFile PosixDisk::createFile(FolderHandle folder, const std::string& name) {
#ifdef O_TMPFILE
  // Linux: the new file has no name until it is whole. It gets its name
  // through /proc, or as root directly.
  if (::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = retried([&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (fd >= 0) return {fd, FsFault::none, false};
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return {-1, faultOf(errno), false};
    }
  }
#endif
  const int fd = retried([&] {
    return ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd < 0) return {-1, faultOf(errno), true};
  return {fd, FsFault::none, true};
}

FsFault PosixDisk::giveName(FileHandle file, FolderHandle folder, const std::string& name) {
#ifdef AT_EMPTY_PATH
  if (retried([&] { return ::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH); }) == 0) return FsFault::none;
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  if (retried([&] { return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW); }) == 0) {
    return FsFault::none;
  }
  return faultOf(errno);
#else
  (void)file;
  (void)folder;
  (void)name;
  return FsFault::other;
#endif
}

FsFault PosixDisk::rename(FolderHandle folder, const std::string& from, const std::string& to) {
  if (retried([&] { return ::renameat(folder, from.c_str(), folder, to.c_str()); }) == 0) return FsFault::none;
  switch (errno) {
    case EPERM:   // a sticky folder, and the old file is another user's
    case EACCES:  // the folder, or a security module, refuses
    case EBUSY:   // a file mounted on its own
    case EXDEV:   // ... or from another file system
    case EROFS:
      return FsFault::notReplaceable;
    default:
      return faultOf(errno);
  }
}

FsFault PosixDisk::remove(FolderHandle folder, const std::string& name) {
  if (retried([&] { return ::unlinkat(folder, name.c_str(), 0); }) != 0) return faultOf(errno);
  return FsFault::none;
}

#if defined(__linux__)
namespace {

// The names of a file's extended attributes; false when they cannot be listed.
bool attributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t need = retried([&] { return ::flistxattr(fd, nullptr, 0); });
    if (need < 0) return errno == ENOTSUP;  // a file system without them: there are none
    std::string list(static_cast<std::size_t>(need), '\0');
    const ssize_t got = need == 0 ? 0 : retried([&] { return ::flistxattr(fd, list.data(), list.size()); });
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', i);
      if (end == std::string::npos || end == i) break;
      names.push_back(list.substr(i, end - i));
      i = end + 1;
    }
    return true;
  }
  return false;
}

// Gives to every extended attribute of from (its access control list among
// them) and takes from it those from has not (as one a folder's default list
// gave it).
bool copyAttributes(int from, int to) {
  std::vector<std::string> names, present;
  if (!attributeNames(from, names) || !attributeNames(to, present)) return false;
  for (const std::string& name : names) {
    std::string value;
    for (int tries = 0;; ++tries) {
      const ssize_t need = retried([&] { return ::fgetxattr(from, name.c_str(), nullptr, 0); });
      if (need < 0 || tries == 4) return false;
      value.assign(static_cast<std::size_t>(need), '\0');
      const ssize_t got =
          need == 0 ? 0 : retried([&] { return ::fgetxattr(from, name.c_str(), value.data(), value.size()); });
      if (got < 0 && errno == ERANGE) continue;
      if (got < 0) return false;
      value.resize(static_cast<std::size_t>(got));
      break;
    }
    if (retried([&] { return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0); }) != 0) return false;
  }
  for (const std::string& name : present) {
    bool kept = false;
    for (const std::string& wanted : names) kept = kept || wanted == name;
    if (!kept && retried([&] { return ::fremovexattr(to, name.c_str()); }) != 0 && errno != ENODATA) return false;
  }
  return true;
}

}  // namespace
#endif

FsFault PosixDisk::copyRights(FileHandle from, FileHandle to) {
  struct stat old, made;
  if (retried([&] { return ::fstat(from, &old); }) != 0 || retried([&] { return ::fstat(to, &made); }) != 0) {
    return faultOf(errno);
  }
  // The owner as root; the group for whoever may give it (root, or a member).
  if (::geteuid() == 0) {
    if (retried([&] { return ::fchown(to, old.st_uid, old.st_gid); }) != 0) return faultOf(errno);
  } else if (old.st_gid != made.st_gid) {
    if (retried([&] { return ::fchown(to, static_cast<uid_t>(-1), old.st_gid); }) != 0) return faultOf(errno);
  }
#if defined(__linux__)
  if (!copyAttributes(from, to)) return FsFault::accessDenied;
#endif
  // Last, as a change of owner takes the setuid and setgid bits away.
  if (retried([&] { return ::fchmod(to, old.st_mode & 07777); }) != 0) return faultOf(errno);
  return FsFault::none;
}

FsFault PosixDisk::mayCreateIn(FolderHandle folder) {
  if (retried([&] { return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS); }) != 0) return faultOf(errno);
  return FsFault::none;
}

bool PosixDisk::tryLock(FileHandle file) {
  if (retried([&] { return ::flock(file, LOCK_EX | LOCK_NB); }) == 0) return true;
  // A file system without locks lets the writing go on unlocked.
  return errno != EWOULDBLOCK;
}

IoResult PosixDisk::read(FileHandle file, char* into, std::size_t n) {
  const ssize_t got = retried([&] { return ::read(file, into, n); });
  if (got < 0) return {0, faultOf(errno)};
  return {static_cast<std::size_t>(got), FsFault::none};
}

IoResult PosixDisk::readAt(FileHandle file, std::int64_t offset, char* into, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = retried([&] {
      return ::pread(file, into + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
    if (got < 0) return {done, faultOf(errno)};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {done, FsFault::none};
}

IoResult PosixDisk::write(FileHandle file, const char* from, std::size_t n) {
  int err = 0;
  const std::size_t done = writeAll(from, n, [&](const char* p, std::size_t k) {
    const ssize_t put = retried([&] { return ::write(file, p, k); });
    if (put < 0) err = errno;
    return put;
  });
  if (done == n) return {done, FsFault::none};
  return {done, err != 0 ? faultOf(err) : FsFault::noSpace};
}

IoResult PosixDisk::writeAt(FileHandle file, std::int64_t offset, const char* from, std::size_t n) {
  const ssize_t put = n == 0 ? 0 : retried([&] { return ::pwrite(file, from, n, static_cast<off_t>(offset)); });
  if (put < 0) return {0, faultOf(errno)};
  if (static_cast<std::size_t>(put) < n) return {static_cast<std::size_t>(put), FsFault::noSpace};
  return {n, FsFault::none};
}

FsFault PosixDisk::cut(FileHandle file, std::int64_t length) {
  if (retried([&] { return ::ftruncate(file, static_cast<off_t>(length)); }) != 0) return faultOf(errno);
  return FsFault::none;
}

SizeResult PosixDisk::size(FileHandle file) {
  struct stat st;
  if (retried([&] { return ::fstat(file, &st); }) != 0) return {0, faultOf(errno)};
  return {static_cast<std::int64_t>(st.st_size), FsFault::none};
}

FsFault PosixDisk::setPosition(FileHandle file, std::int64_t offset) {
  if (retried([&] { return ::lseek(file, static_cast<off_t>(offset), SEEK_SET); }) < 0) return faultOf(errno);
  return FsFault::none;
}

FsFault PosixDisk::close(FileHandle file) { return closeDescriptor(file); }

std::uint64_t PosixDisk::processId() { return static_cast<std::uint64_t>(::getpid()); }

bool PosixDisk::processRuns(std::uint64_t id) {
  // 0 and numbers past a pid_t would name a group of processes, or none.
  if (id == 0 || id > static_cast<std::uint64_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::uint64_t PosixDisk::uniqueNumber() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) + ++uniqueCalls_;
}

void PosixDisk::pause(int milliseconds) {
  timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace brisquen
