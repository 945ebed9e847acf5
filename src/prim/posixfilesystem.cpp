/*
 * Carries out file operations with POSIX calls; a FileHandle is the descriptor itself, and the
 * methods here keep no state between calls. A path first goes through resolveCaseBlind, which
 * looks for an existing spelling that differs only in case, and the result is then opened or
 * looked up. openFile describes the file from the open descriptor, and faultOf turns errno into an
 * FsFault. Reads and writes interrupted by a signal are tried again.
 */
#include "prim/posixfilesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace brisquen {

namespace {

// Folds A to Z only, whatever the locale, so other bytes must match exactly. Both names must end
// together: "read" does not match "README".
bool sameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool exists(const std::string& path) {
  // lstat does not follow links, so a link whose target is gone still counts as an existing name.
  // A failure of any kind counts as not there.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of folder, in byte order, equal to name ignoring case.
std::string caseBlindMatch(const std::string& folder, const std::string& name) {
  // The folder is empty for the first part of a relative path, which means the current directory.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  // A folder that cannot be listed leaves the name as given, so the call that uses the path meets
  // the error itself.
  if (dir == nullptr) return name;
  std::string best;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    // readdir promises no order, so the smallest name is kept: for "readme", "README" wins over
    // "Readme" however they are listed.
    if (sameIgnoringCase(name, entry->d_name) && (!found || best.compare(entry->d_name) > 0)) {
      best = entry->d_name;
      found = true;
    }
  }
  ::closedir(dir);
  // Without a match the caller's spelling stands, and a new file is created under it.
  return found ? best : name;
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
  // For "/x" the part before the slash is empty, so the root has to be named outright.
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FsFault::noEntry;
  return FsFault::noFolder;
}

LookupResult describe(const struct stat& st) {
  LookupResult r;
  r.exists = true;
  r.regular = S_ISREG(st.st_mode);
  // Device and inode stay the same whichever spelling or hard link led to the file.
  r.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return r;
}

// Opens a FIFO without waiting for its other end, then goes back to blocking
// transfers; other files open as they are.
OpenResult openFile(const std::string& path, int flags) {
  struct stat before;
  // Has to be known before the opening, since opening a FIFO normally blocks until the other end
  // is opened.
  const bool fifo = ::stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from programs started by exec, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The mode 0666 matters only with O_CREAT and is narrowed
    // by the umask.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    return {-1, err == ENOENT ? missingFault(path) : faultOf(err), {}};
  }
  if (fifo) {
    const int status = ::fcntl(fd, F_GETFL);
    // Clears this one flag and keeps the other status flags.
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  // Asks the descriptor, not the path, so the answer fits the opened file even if the name has
  // changed hands meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return {-1, faultOf(err), {}};
  }
  return {fd, FsFault::none, describe(st)};
}

}  // namespace

// Corrects the path part by part, left to right. If only "/data/log.TXT" exists, "/Data/LOG.txt"
// becomes "/data" first, and "LOG.txt" is then looked for in that folder.
std::string PosixFileSystem::resolveCaseBlind(const std::string& path) {
  if (exists(path)) return path;  // the usual case: the name is right as it stands
  std::string resolved;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    i = 1;
  }
  while (i <= path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string part = path.substr(i, end - i);
    // Empty parts from doubled or trailing slashes, "." and ".." are copied unchanged, as they are
    // not names to search for.
    if (!part.empty() && part != "." && part != "..") {
      const std::string candidate = resolved + part;
      // An exact spelling wins; the folder is listed only when there is none.
      if (!exists(candidate)) part = caseBlindMatch(resolved, part);
    }
    resolved += part;
    if (slash == std::string::npos) break;
    resolved += '/';
    i = slash + 1;
  }
  return resolved;
}

OpenResult PosixFileSystem::openForRead(const std::string& path) {
  const std::string real = resolveCaseBlind(path);
  OpenResult opened = openFile(real, O_RDONLY);
  // The system opens a folder for reading without complaint, so it is refused here, after the
  // opening. FIFOs and devices pass.
  if (opened.fault == FsFault::none && !opened.file.regular) {
    struct stat st;
    if (::fstat(opened.handle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(opened.handle);
      return {-1, FsFault::isFolder, {}};
    }
  }
  return opened;
}

OpenResult PosixFileSystem::openForWrite(const std::string& path, bool create) {
  const std::string real = resolveCaseBlind(path);
  // There is no O_TRUNC: an existing file keeps its content until cutToEmpty or a write changes
  // it.
  return openFile(real, O_WRONLY | (create ? O_CREAT : 0));
}

LookupResult PosixFileSystem::lookup(const std::string& path) {
  struct stat st;
  // Any failure gives the default result, and so does a link without a target, since stat follows
  // links.
  if (::stat(resolveCaseBlind(path).c_str(), &st) != 0) return {};
  return describe(st);
}

IoResult PosixFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(handle, into, n);
    // A short count is handed on as it is; 0 means the end.
    if (got >= 0) return {static_cast<std::size_t>(got), FsFault::none};
    if (errno != EINTR) return {0, faultOf(errno)};
  }
}

IoResult PosixFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  std::size_t done = 0;
  // The system may take only part: if 60 of 100 bytes go, the next round offers the other 40. On a
  // fault, done still tells how many were written.
  while (done < n) {
    const ssize_t put = ::write(handle, from + done, n - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      // Nothing taken and no error would repeat forever, so it is reported as a full medium.
      return {done, FsFault::noSpace};
    } else if (errno != EINTR) {
      return {done, faultOf(errno)};
    }
  }
  return {done, FsFault::none};
}

FsFault PosixFileSystem::cutToEmpty(FileHandle handle) {
  if (::ftruncate(handle, 0) != 0) return faultOf(errno);
  // ftruncate leaves the position alone; without this step the next write would land at the old
  // offset, with zeros before it.
  if (::lseek(handle, 0, SEEK_SET) < 0) return faultOf(errno);
  return FsFault::none;
}

SizeResult PosixFileSystem::size(FileHandle handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return {0, faultOf(errno)};
  return {static_cast<std::int64_t>(st.st_size), FsFault::none};
}

FsFault PosixFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  // A position past the end is allowed and does not lengthen the file by itself. A pipe has no
  // position, so this fails there.
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return faultOf(errno);
  return FsFault::none;
}

// An interrupted close is not repeated, because the descriptor's number may already belong to
// another opening.
FsFault PosixFileSystem::close(FileHandle handle) {
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(handle) != 0 && errno != EINTR) return faultOf(errno);
  return FsFault::none;
}

}  // namespace brisquen
