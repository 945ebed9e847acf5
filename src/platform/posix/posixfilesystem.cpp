#include "platform/posix/posixfilesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

FsFault faultOf(int err) {
  switch (err) {
    case ENOENT: return FsFault::noEntry;
    case ENOTDIR:
    case ELOOP: return FsFault::noFolder;
    case EISDIR: return FsFault::isFolder;
    case EACCES:
    case EPERM: return FsFault::accessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return FsFault::busy;
    case EROFS: return FsFault::readOnly;
    case ENAMETOOLONG: return FsFault::nameTooLong;
    case EIO: return FsFault::ioError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FsFault::noSpace;
    case EMLINK: return FsFault::noRoom;
    default: return FsFault::other;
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
// else each component that names nothing replaced by its case-blind match.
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
        std::string match;
        if (const FsFault f = caseBlindMatch(r.path, part, match); f != FsFault::none) return {path, f};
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

// Opens what resolve found and learns from the handle what file it is. A FIFO
// is opened without waiting for its other end, then goes back to blocking
// transfers.
OpenResult openResolved(const Resolved& where, int flags) {
  const int fd = retried([&] {
    return ::open(where.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | (where.fifo ? O_NONBLOCK : 0), 0666);
  });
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
  OpenedFile file;
  file.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  file.kind = kindOf(st.st_mode);
  file.size = static_cast<std::int64_t>(st.st_size);
  return {fd, FsFault::none, file};
}

}  // namespace

namespace {

// A POSIX system has no drives: a name that starts as "C:" names one that is not there.
bool namesADrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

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
  if (where.fault == FsFault::noEntry) {
    where.fault = FsFault::none;  // a missing file is made
  }
  if (where.fault != FsFault::none) return {-1, where.fault, {}};
  // Read access too, so the head of a regular file can be looked at before it is
  // cut; a FIFO opened that way would never miss its reader, so it gets write only.
  return openResolved(where, (where.fifo ? O_WRONLY : O_RDWR) | O_CREAT);
}

IoResult PosixFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  const ssize_t got = retried([&] { return ::read(handle, into, n); });
  if (got < 0) return {0, faultOf(errno)};
  return {static_cast<std::size_t>(got), FsFault::none};
}

IoResult PosixFileSystem::readHead(FileHandle handle, char* into, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = retried([&] { return ::pread(handle, into + done, n - done, static_cast<off_t>(done)); });
    if (got < 0) return {done, faultOf(errno)};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {done, FsFault::none};
}

IoResult PosixFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = retried([&] { return ::write(handle, from + done, n - done); });
    if (put < 0) return {done, faultOf(errno)};
    if (put == 0) return {done, FsFault::noSpace};
    done += static_cast<std::size_t>(put);
  }
  return {done, FsFault::none};
}

FsFault PosixFileSystem::cutToEmpty(FileHandle handle) {
  if (retried([&] { return ::ftruncate(handle, 0); }) != 0) return faultOf(errno);
  if (retried([&] { return ::lseek(handle, 0, SEEK_SET); }) < 0) return faultOf(errno);
  return FsFault::none;
}

SizeResult PosixFileSystem::size(FileHandle handle) {
  struct stat st;
  if (retried([&] { return ::fstat(handle, &st); }) != 0) return {0, faultOf(errno)};
  return {static_cast<std::int64_t>(st.st_size), FsFault::none};
}

FsFault PosixFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  if (retried([&] { return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET); }) < 0) return faultOf(errno);
  return FsFault::none;
}

FsFault PosixFileSystem::close(FileHandle handle) {
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(handle) != 0 && errno != EINTR) return faultOf(errno);
  return FsFault::none;
}

}  // namespace brisquen
