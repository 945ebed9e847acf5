#include "platform/posix/posixfilesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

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

bool sameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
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

// A missing file is told from a missing folder by looking at the parent.
FsFault missingFault(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return FsFault::noEntry;
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (retried([&] { return ::stat(parent.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode)) return FsFault::noEntry;
  return FsFault::noFolder;
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode)) return FileKind::charDevice;
  return FileKind::other;
}

// What a file's status tells of it.
OpenedFile describe(const struct stat& st) {
  OpenedFile file;
  file.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
  file.kind = kindOf(st.st_mode);
  file.size = static_cast<std::int64_t>(st.st_size);
  return file;
}

// The first entry of folder, in byte order, equal to name ignoring case; empty
// when there is none. A folder that cannot be listed is a fault, except one that
// may not be listed: then only the exact name can be found.
FsFault caseBlindMatch(const std::string& folder, const std::string& name, std::string& match) {
  match.clear();
  DIR* dir;
  do {
    dir = ::opendir(folder.empty() ? "." : folder.c_str());
  } while (dir == nullptr && errno == EINTR);
  if (dir == nullptr) return errno == EACCES ? FsFault::none : faultOf(errno);
  FsFault fault = FsFault::none;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno != 0) fault = faultOf(errno);
      break;
    }
    if (sameIgnoringCase(name, entry->d_name) && (match.empty() || match.compare(entry->d_name) > 0)) {
      match = entry->d_name;
    }
  }
  ::closedir(dir);
  if (fault != FsFault::none) match.clear();
  return fault;
}

// What a path names on disk: the path as it is when it names a file exactly,
// else each component that names nothing as typed replaced by its spelling in
// capitals, or else by its case-blind match. A path that names a file as typed
// needs no folder to be listed, and nobody's case twin of a folder is taken
// for the one typed.
struct Resolved {
  std::string path;
  FsFault fault = FsFault::none;  // noEntry / noFolder when nothing matched
  bool fifo = false;              // opened without waiting for the other end
};

Resolved resolve(const std::string& path) {
  struct stat st;
  if (retried([&] { return ::stat(path.c_str(), &st); }) == 0) return {path, FsFault::none, S_ISFIFO(st.st_mode)};
  // Only a missing name is looked for in other letter cases; any other refusal
  // of the lookup is the answer, so no fault can send a write somewhere else.
  if (errno != ENOENT) return {path, errno == ENOTDIR ? FsFault::noFolder : faultOf(errno)};
  Resolved r;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    r.path = "/";
    i = 1;
  }
  for (;;) {
    const std::size_t slash = path.find('/', i);
    const bool last = slash == std::string::npos;
    std::string part = path.substr(i, last ? std::string::npos : slash - i);
    if (!part.empty() && part != "." && part != "..") {
      const std::string candidate = r.path + part;
      if (retried([&] { return ::lstat(candidate.c_str(), &st); }) != 0) {
        if (errno != ENOENT) return {path, faultOf(errno)};
        // Not there as typed: in capitals, then in any letter case.
        const std::string capitals = inCapitals(part);
        std::string match;
        if (capitals != part && retried([&] { return ::lstat((r.path + capitals).c_str(), &st); }) == 0) {
          match = capitals;
        } else if (capitals != part && errno != ENOENT) {
          return {path, faultOf(errno)};
        } else if (const FsFault f = caseBlindMatch(r.path, part, match); f != FsFault::none) {
          return {path, f};
        }
        // Nothing matches: a missing file keeps its name as written, in the folder found.
        if (match.empty()) return {r.path + path.substr(i), last ? FsFault::noEntry : FsFault::noFolder};
        part = match;
      }
    }
    r.path += part;
    if (last) break;
    r.path += '/';
    i = slash + 1;
  }
  if (retried([&] { return ::stat(r.path.c_str(), &st); }) == 0) r.fifo = S_ISFIFO(st.st_mode);
  return r;
}

// Opens what resolve found and learns from the handle what file it is (its
// whole status into status, when asked). A FIFO is opened without waiting for
// its other end, then goes back to blocking transfers.
OpenResult openResolved(const Resolved& where, int flags, struct stat* status = nullptr) {
  const int fd = retried(
      [&] { return ::open(where.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | (where.fifo ? O_NONBLOCK : 0), 0666); });
  if (fd < 0) {
    const int err = errno;
    return {-1, err == ENOENT ? missingFault(where.path) : faultOf(err), {}};
  }
  if (where.fifo) {
    const int status = retried([&] { return ::fcntl(fd, F_GETFL); });
    if (status >= 0) retried([&] { return ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK); });
  }
  struct stat st;
  if (retried([&] { return ::fstat(fd, &st); }) != 0) {
    ::close(fd);
    return {-1, FsFault::unidentified, {}};
  }
  if (status != nullptr) *status = st;
  return {fd, FsFault::none, describe(st)};
}

}  // namespace

namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a chain of symbolic links ends, the path itself when it is no link; a
// dangling link ends where the missing file would be.
std::string linkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (retried([&] { return ::lstat(path.c_str(), &st); }) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = retried([&] { return ::readlink(path.c_str(), to.data(), to.size()); });
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) break;
    to.resize(static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : folderOf(path) + '/' + to;
  }
  return path;
}

// An exclusive lock on the file, waited for up to seconds. A file system
// without locks lets the writing go on unlocked.
bool lockWithin(int fd, int seconds) {
  constexpr long stepMs = 20;
  for (long waited = 0;; waited += stepMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    if (waited >= seconds * 1000L) return false;
    timespec pause{0, stepMs * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

FsFault closeDescriptor(int fd) {
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(fd) != 0 && errno != EINTR) return faultOf(errno);
  return FsFault::none;
}

// New files that a killed run left in folder: a leftover whose lock is free
// has no maker any more, and goes. Nothing here can fail the run.
void removeLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string_view prefix(PosixFileSystem::leftoverPrefix), suffix(PosixFileSystem::leftoverSuffix);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
      continue;
    }
    const std::string path = folder + '/' + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

OpenResult PosixFileSystem::openForRead(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  const Resolved where = resolve(path);
  if (where.fault != FsFault::none) return {-1, where.fault, {}};
  OpenResult opened = openResolved(where, O_RDONLY);
  if (opened.fault == FsFault::none && opened.file.kind == FileKind::folder) {
    ::close(opened.handle);
    return {-1, FsFault::isFolder, {}};
  }
  return opened;
}

OpenResult PosixFileSystem::openForWrite(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  Resolved where = resolve(path);
  if (where.fault == FsFault::noEntry) where.fault = FsFault::none;  // a missing file is made
  if (where.fault != FsFault::none) return {-1, where.fault, {}};
  // A link keeps being a link: the file it leads to is the one replaced.
  const std::string target = linkTarget(where.path);
  // Read access too, so the old file can be looked at before it is replaced;
  // a FIFO opened that way would never miss its reader, so it gets write only.
  struct stat st;
  const OpenResult opened = openResolved({target, FsFault::none, where.fifo}, where.fifo ? O_WRONLY : O_RDWR, &st);
  if (opened.fault == FsFault::noEntry) {
    // Nothing there yet: the file is known by its folder and its name.
    const std::string folder = folderOf(target);
    if (retried([&] { return ::stat(folder.c_str(), &st); }) != 0) return {-1, missingFault(target), {}};
    OpenResult made = startReplacement(target, -1, nullptr);
    if (made.fault == FsFault::none) {
      made.file.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                            inCapitals(target.substr(target.find_last_of('/') + 1))};
    }
    return made;
  }
  if (opened.fault != FsFault::none) return opened;
  const int fd = opened.handle;
  const OpenedFile& file = opened.file;
  if (file.kind == FileKind::regular && st.st_nlink == 1) {
    OpenResult made = startReplacement(target, fd, &st);
    if (made.fault == FsFault::none) {
      made.file = file;
      return made;
    }
    // A folder that takes no new file, where the bulletin itself may be
    // written: written in place, as before, rather than not at all.
    if (made.fault != FsFault::accessDenied) {
      ::close(fd);
      return made;
    }
  }
  // Written in place: a device, a pipe, or a file with other names, which a
  // replacement would part from this one. Another run writing it is waited for.
  // This run's own lock on it is not waited for: the second opening is refused
  // as the same file anyway.
  if (file.kind == FileKind::regular) {
    bool ownLock = false;
    for (const auto& [other, held] : inPlace_) ownLock = ownLock || held.identity == file.identity;
    if (!ownLock && !lockWithin(fd, lockWaitSeconds)) {
      ::close(fd);
      return {-1, FsFault::busy, {}};
    }
    inPlace_[fd] = InPlace{file.identity, {}};
  }
  return {fd, FsFault::none, file};
}

OpenResult PosixFileSystem::startReplacement(const std::string& target, int oldFd, const struct stat* old) {
  Replacement r;
  r.folder = folderOf(target);
  r.target = target;
  r.oldFd = oldFd;
  removeLeftovers(r.folder);
  int fd = -1;
#ifdef O_TMPFILE
  // Linux: the new file has no name until it is whole, so a kill leaves
  // nothing. It gets its name through /proc, or as root directly.
  if (::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0) {
    fd = retried([&] { return ::open(r.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return {-1, faultOf(errno), {}};
    }
  }
#endif
  if (fd < 0) {
    // Elsewhere: a name that no board takes for a bulletin, and a lock that
    // tells the next run whether its maker still lives.
    r.name = leftoverName();
    fd = retried([&] {
      return ::open((r.folder + '/' + r.name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd < 0) return {-1, faultOf(errno), {}};
  }
  retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
  // The new bulletin may be read by whoever could read the old one; as root,
  // it keeps the old one's owner and group too.
  if (old != nullptr) {
    if (::geteuid() == 0) retried([&] { return ::fchown(fd, old->st_uid, old->st_gid); });
    if (retried([&] { return ::fchmod(fd, old->st_mode & 07777); }) != 0) {
      const FsFault fault = faultOf(errno);
      if (!r.name.empty()) ::unlink((r.folder + '/' + r.name).c_str());
      ::close(fd);
      return {-1, fault, {}};
    }
  }
  replacements_[fd] = std::move(r);
  return {fd, FsFault::none, {}};
}

IoResult PosixFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  const ssize_t got = retried([&] { return ::read(handle, into, n); });
  if (got < 0) return {0, faultOf(errno)};
  return {static_cast<std::size_t>(got), FsFault::none};
}

IoResult PosixFileSystem::readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) {
  int fd = handle;
  if (const auto it = replacements_.find(handle); it != replacements_.end()) fd = it->second.oldFd;
  std::size_t done = 0;
  while (fd >= 0 && done < n) {
    const ssize_t got = retried([&] {
      return ::pread(fd, into + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
    if (got < 0) return {done, faultOf(errno)};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {done, FsFault::none};
}

IoResult PosixFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    it->second.content.append(from, n);
    return {n, FsFault::none};
  }
  int err = 0;
  const std::size_t done = writeAll(from, n, [&](const char* p, std::size_t k) {
    const ssize_t put = retried([&] { return ::write(handle, p, k); });
    if (put < 0) err = errno;
    return put;
  });
  if (done == n) return {done, FsFault::none};
  return {done, err != 0 ? faultOf(err) : FsFault::noSpace};
}

FsFault PosixFileSystem::cutToEmpty(FileHandle handle) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    it->second.content.clear();
    return FsFault::none;
  }
  if (retried([&] { return ::ftruncate(handle, 0); }) != 0) return faultOf(errno);
  if (retried([&] { return ::lseek(handle, 0, SEEK_SET); }) < 0) return faultOf(errno);
  return FsFault::none;
}

SizeResult PosixFileSystem::size(FileHandle handle) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    return {static_cast<std::int64_t>(it->second.content.size()), FsFault::none};
  }
  struct stat st;
  if (retried([&] { return ::fstat(handle, &st); }) != 0) return {0, faultOf(errno)};
  return {static_cast<std::int64_t>(st.st_size), FsFault::none};
}

FsFault PosixFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  if (retried([&] { return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET); }) < 0) return faultOf(errno);
  return FsFault::none;
}

FsFault PosixFileSystem::close(FileHandle handle) {
  const auto it = replacements_.find(handle);
  if (it == replacements_.end()) {
    FsFault fault = FsFault::none;
    if (const auto held = inPlace_.find(handle); held != inPlace_.end()) {
      fault = writeOver(handle, held->second.content);
      inPlace_.erase(held);
    }
    const FsFault closed = closeDescriptor(handle);  // the lock goes with it
    return fault != FsFault::none ? fault : closed;
  }
  Replacement r = std::move(it->second);
  replacements_.erase(it);
  FsFault fault = FsFault::none;
#ifdef O_TMPFILE
  if (r.name.empty()) {
    // A name for the unnamed file, so that it can be renamed over the old one.
    r.name = leftoverName();
    const std::string named = r.folder + '/' + r.name;
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    if (retried([&] { return ::linkat(handle, "", AT_FDCWD, named.c_str(), AT_EMPTY_PATH); }) != 0 &&
        retried([&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW); }) != 0) {
      fault = faultOf(errno);
      r.name.clear();
    }
  }
#endif
  // Closed before it is put in place, as a file system that reports a write
  // only at the close (NFS) would otherwise put a cut bulletin there; a copy
  // of the descriptor keeps the lock meanwhile.
  const int keeper = fault == FsFault::none ? retried([&] { return ::fcntl(handle, F_DUPFD_CLOEXEC, 0); }) : -1;
  if (const FsFault closed = closeDescriptor(handle); fault == FsFault::none) fault = closed;
  const std::string named = r.folder + '/' + r.name;
  if (fault == FsFault::none && retried([&] { return ::rename(named.c_str(), r.target.c_str()); }) != 0) {
    fault = faultOf(errno);
  }
  if (keeper >= 0) ::close(keeper);
  letGo(r, fault != FsFault::none);
  return fault;
}

// The old file is closed; the new one, unless it took the old one's place, removed.
void PosixFileSystem::letGo(const Replacement& r, bool removeNew) {
  if (removeNew && !r.name.empty()) ::unlink((r.folder + '/' + r.name).c_str());
  if (r.oldFd >= 0) ::close(r.oldFd);
}

void PosixFileSystem::discard(FileHandle handle) {
  const auto it = replacements_.find(handle);
  if (it == replacements_.end()) {
    inPlace_.erase(handle);  // the old content was never touched
    ::close(handle);
    return;
  }
  letGo(it->second, true);
  ::close(handle);
  replacements_.erase(it);
}

PosixFileSystem::~PosixFileSystem() {
  // Whatever was never closed is not put in place.
  while (!replacements_.empty()) discard(replacements_.begin()->first);
  while (!inPlace_.empty()) discard(inPlace_.begin()->first);
}

// One write over the old content from its start, then the cut of what is left
// of a longer old content. A write the medium refuses part of puts back the
// old bytes it covered, which need no new room, and the old length.
FsFault PosixFileSystem::writeOver(int fd, const std::string& content) {
  struct stat st;
  if (retried([&] { return ::fstat(fd, &st); }) != 0) return faultOf(errno);
  const auto oldSize = static_cast<std::size_t>(st.st_size);
  std::string covered(std::min(oldSize, content.size()), '\0');
  const IoResult kept = readAt(fd, 0, covered.data(), covered.size());
  if (kept.fault != FsFault::none) return kept.fault;
  covered.resize(kept.count);
  auto putBack = [&] {
    retried([&] { return ::pwrite(fd, covered.data(), covered.size(), 0); });
    retried([&] { return ::ftruncate(fd, static_cast<off_t>(oldSize)); });
  };
  const ssize_t put = retried([&] { return ::pwrite(fd, content.data(), content.size(), 0); });
  if (put != static_cast<ssize_t>(content.size())) {
    if (put != 0) putBack();
    return put < 0 ? faultOf(errno) : FsFault::noSpace;
  }
  if (content.size() < oldSize && retried([&] { return ::ftruncate(fd, static_cast<off_t>(content.size())); }) != 0) {
    const FsFault fault = faultOf(errno);
    putBack();
    return fault;
  }
  return FsFault::none;
}

std::string PosixFileSystem::leftoverName() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::string(leftoverPrefix) + std::to_string(::getpid()) + '-' + std::to_string(++made_) + '-' +
         std::to_string(now.tv_nsec) + leftoverSuffix;
}

}  // namespace brisquen
