#include "platform/windows/windowsfilesystem.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <string>

#include "platform/windows/widetext.h"
#include "prim/cp437.h"
#include "prim/writeall.h"

namespace brisquen {

namespace {

// What the system's error numbers mean to the channel layer.
FsFault faultOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return FsFault::noEntry;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return FsFault::noFolder;
    case ERROR_ACCESS_DENIED:
      return FsFault::accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return FsFault::busy;
    case ERROR_WRITE_PROTECT:
      return FsFault::readOnly;
    case ERROR_NOT_READY:
      return FsFault::notReady;
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
      return FsFault::badMedium;
    case ERROR_WRITE_FAULT:
      return FsFault::writeFault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_SEEK:
    case ERROR_IO_DEVICE:
      return FsFault::ioError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return FsFault::noSpace;
    case ERROR_CANNOT_MAKE:
      return FsFault::noRoom;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return FsFault::nameTooLong;
    default:
      return FsFault::other;
  }
}

// The full path in the \\?\ form, which takes any length; a device (\\.\NUL)
// stays as the system names it. Empty when the system cannot make one.
std::wstring fullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A name on a drive that is not there: relative to it (C:LOG) is no drive at
// all, absolute (C:\LOG) a path that is not found. Asked of the system, since
// its error for both is "file not found".
FsFault missingDrive(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return FsFault::none;
  const unsigned index = static_cast<unsigned>(std::towupper(path[0]) - L'A');
  if (index >= 26 || (::GetLogicalDrives() & (1u << index)) != 0) return FsFault::none;
  const bool absolute = path.size() > 2 && (path[2] == L'\\' || path[2] == L'/');
  return absolute ? FsFault::noFolder : FsFault::noDrive;
}

std::wstring folderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Letters a to z in capitals, as the system compares the names of most files.
std::string capitalsOf(const std::wstring& name) {
  std::wstring upper = name;
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  }
  return platform::utf8FromWide(upper.c_str());
}

// The path of the file the handle holds, links followed; empty when the system cannot tell.
std::wstring finalPathOf(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
  return {};
}

// A file's identity from what the system tells of its handle: the volume
// serial number and the file index. A volume without a serial number (every
// one under Wine) cannot tell its indexes from another volume's: a file with
// one name is then known by that name, as the system resolves it, too.
FileIdentity identityOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity{
      info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, {}};
  if (info.dwVolumeSerialNumber == 0 && info.nNumberOfLinks == 1) identity.name = capitalsOf(finalPathOf(h));
  return identity;
}

// An exclusive lock on the whole file, waited for up to seconds.
bool lockWithin(HANDLE h, int seconds) {
  for (int waited = 0;; waited += 20) {
    OVERLAPPED whole{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
      return true;
    const DWORD err = ::GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return true;  // no locks here: on unlocked
    if (waited >= seconds * 1000) return false;
    ::Sleep(20);
  }
}

void unlock(HANDLE h) {
  OVERLAPPED whole{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
}

// All of content over the file from its start, and its end after it.
FsFault writeOver(HANDLE h, const std::string& content) {
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return faultOf(::GetLastError());
  DWORD err = ERROR_SUCCESS;
  const std::size_t done = writeAll(content.data(), content.size(), [&](const char* p, std::size_t k) {
    DWORD put = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(k), &put, nullptr)) {
      err = ::GetLastError();
      return -1LL;
    }
    return static_cast<long long>(put);
  });
  if (done < content.size()) return err != ERROR_SUCCESS ? faultOf(err) : FsFault::noSpace;
  if (!::SetEndOfFile(h)) return faultOf(::GetLastError());
  return FsFault::none;
}

constexpr const wchar_t* leftoverPrefix = L".brisquen-";

// New files that killed runs left in folder: one whose maker no longer runs goes.
void removeLeftovers(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\" + leftoverPrefix + L"*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    const std::size_t from = std::wcslen(leftoverPrefix);
    const DWORD maker = static_cast<DWORD>(std::wcstoul(name.c_str() + from, nullptr, 10));
    if (maker == 0 || maker == ::GetCurrentProcessId()) continue;
    bool alive = false;
    if (HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, maker)) {
      DWORD code = 0;
      alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
      ::CloseHandle(process);
    } else {
      alive = ::GetLastError() != ERROR_INVALID_PARAMETER;  // refused: a process of another user
    }
    if (!alive) ::DeleteFileW((folder + L"\\" + name).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}
}  // namespace

std::wstring WindowsFileSystem::widePath(const std::string& bytes) {
  if (std::wstring utf8 = platform::wideFromUtf8(bytes, MB_ERR_INVALID_CHARS); !utf8.empty() || bytes.empty())
    return utf8;
  // Not UTF-8: a name written by an old DOS editor, in code page 437.
  std::wstring wide;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    wide += b < 0x80 ? std::wstring(1, static_cast<wchar_t>(b)) : platform::wideFromUtf8(glyphUtf8(b), 0);
  }
  return wide;
}

WindowsFileSystem::~WindowsFileSystem() {
  // Whatever was never closed is not put in place.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].handle != nullptr) discard(static_cast<FileHandle>(i));
  }
}

WindowsFileSystem::Slot* WindowsFileSystem::slotOf(FileHandle handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= slots_.size()) return nullptr;
  Slot& slot = slots_[static_cast<std::size_t>(handle)];
  return slot.handle != nullptr ? &slot : nullptr;
}

void* WindowsFileSystem::handleOf(FileHandle handle) {
  Slot* slot = slotOf(handle);
  return slot != nullptr ? slot->handle : INVALID_HANDLE_VALUE;
}

OpenResult WindowsFileSystem::add(Slot slot, const OpenedFile& file) {
  slots_.push_back(std::move(slot));
  return {static_cast<FileHandle>(slots_.size() - 1), FsFault::none, file};
}

namespace {

// What an opened handle is: a file on a disk (or a folder), a device or a pipe.
bool describe(HANDLE h, const std::wstring& full, OpenedFile& file, DWORD* links) {
  const DWORD type = ::GetFileType(h);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return false;
    file.identity = identityOf(h, info);
    file.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    file.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (links != nullptr) *links = info.nNumberOfLinks;
  } else {
    // A device or a pipe has no file index: it is known by its full name.
    file.identity = {0, std::hash<std::wstring>{}(full), {}};
    file.kind = type == FILE_TYPE_CHAR   ? FileKind::charDevice
                : type == FILE_TYPE_PIPE ? FileKind::fifo
                                         : FileKind::other;
  }
  return true;
}

// A refusal because another opener holds the file without sharing: which file
// it is can still be asked, with no access at all.
OpenResult heldElsewhere(const std::wstring& full, DWORD err) {
  OpenResult refused{-1, faultOf(err), {}};
  if (err != ERROR_SHARING_VIOLATION) return refused;
  HANDLE query = ::CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (query != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(query, &info)) {
    refused.file.identity = identityOf(query, info);
    refused.identified = true;
  }
  if (query != INVALID_HANDLE_VALUE) ::CloseHandle(query);
  return refused;
}

}  // namespace

OpenResult WindowsFileSystem::openForRead(const std::string& path) { return openForReading(path); }

OpenResult WindowsFileSystem::openForReading(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (const FsFault drive = missingDrive(wide); drive != FsFault::none) return {-1, drive, {}};
  const std::wstring full = fullPath(wide);
  if (full.empty()) return {-1, faultOf(::GetLastError()), {}};
  // Shared with everyone, so a log the board holds open can be read.
  HANDLE h = ::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return heldElsewhere(full, ::GetLastError());
  OpenedFile file;
  if (!describe(h, full, file, nullptr)) {
    ::CloseHandle(h);
    return {-1, FsFault::unidentified, {}};
  }
  if (file.kind == FileKind::folder) {
    ::CloseHandle(h);
    return {-1, FsFault::isFolder, {}};
  }
  Slot slot;
  slot.handle = h;
  return add(std::move(slot), file);
}

OpenResult WindowsFileSystem::openForWrite(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (const FsFault drive = missingDrive(wide); drive != FsFault::none) return {-1, drive, {}};
  const std::wstring full = fullPath(wide);
  if (full.empty()) return {-1, faultOf(::GetLastError()), {}};
  // The old file is looked at, and written only when it is written in place;
  // it is shared with everyone, so that the replace may take its name.
  HANDLE h =
      ::CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) return heldElsewhere(full, err);
    // Nothing there yet: the file is known by its folder and its name.
    const std::wstring folder = folderOf(full);
    HANDLE f = ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {-1, faultOf(::GetLastError()), {}};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(f, &info);
    FileIdentity identity;
    if (known) {
      identity = identityOf(f, info);
      // (on a volume without a serial number, the folder as the system resolves it)
      identity.name =
          capitalsOf((info.dwVolumeSerialNumber == 0 ? finalPathOf(f) : std::wstring()) + full.substr(folder.size()));
    }
    ::CloseHandle(f);
    if (!known) return {-1, FsFault::unidentified, {}};
    OpenResult made = startReplacement(full, nullptr);
    if (made.fault == FsFault::none) made.file.identity = identity;
    return made;
  }
  OpenedFile file;
  DWORD links = 1;
  if (!describe(h, full, file, &links)) {
    ::CloseHandle(h);
    return {-1, FsFault::unidentified, {}};
  }
  if (file.kind == FileKind::regular && links == 1) {
    // A link keeps being a link: the file it leads to is the one replaced.
    std::wstring target = finalPathOf(h);
    if (target.empty()) target = full;
    OpenResult made = startReplacement(target, h);
    if (made.fault == FsFault::none) made.file = file;
    return made;
  }
  Slot slot;
  slot.handle = h;
  if (file.kind == FileKind::regular) {
    // Several names: written in place, under a lock another run's opening
    // waits for. This run's own lock is not waited for: the opening is
    // refused as one file under two names anyway.
    bool ownLock = false;
    for (const Slot& other : slots_) {
      ownLock = ownLock ||
                (other.handle != nullptr && other.writing == Slot::Writing::inPlace && other.identity == file.identity);
    }
    if (!ownLock && !lockWithin(h, lockWaitSeconds)) {
      ::CloseHandle(h);
      return {-1, FsFault::busy, {}};
    }
    slot.writing = ownLock ? Slot::Writing::no : Slot::Writing::inPlace;
    slot.identity = file.identity;
  }
  return add(std::move(slot), file);
}

OpenResult WindowsFileSystem::startReplacement(const std::wstring& target, void* old) {
  const std::wstring folder = folderOf(target);
  removeLeftovers(folder);
  Slot slot;
  slot.writing = Slot::Writing::replacing;
  slot.target = target;
  slot.old = old;
  slot.made = folder + L"\\" + leftoverPrefix + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(++made_) + L"-" + std::to_wstring(::GetTickCount()) + L".tmp";
  slot.handle = ::CreateFileW(slot.made.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot.handle == INVALID_HANDLE_VALUE) {
    const FsFault fault = faultOf(::GetLastError());
    if (old != nullptr) ::CloseHandle(old);
    return {-1, fault, {}};
  }
  return add(std::move(slot), {});
}

IoResult WindowsFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(handle), into, static_cast<DWORD>(n), &got, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return {0, FsFault::none};  // the end
    return {0, faultOf(err)};
  }
  return {got, FsFault::none};
}

IoResult WindowsFileSystem::readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr) return {0, FsFault::other};
  void* h = slot->writing == Slot::Writing::replacing ? slot->old : slot->handle;
  if (h == nullptr) return {0, FsFault::none};  // nothing was there
  LARGE_INTEGER here{};
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT)) return {0, faultOf(::GetLastError())};
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    const auto from = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!::ReadFile(h, into + done, static_cast<DWORD>(n - done), &got, &at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      return {done, faultOf(err)};
    }
    if (got == 0) break;
    done += got;
  }
  if (!::SetFilePointerEx(h, here, nullptr, FILE_BEGIN)) return {done, faultOf(::GetLastError())};
  return {done, FsFault::none};
}

// Once writing starts, the old file has been looked at: it is let go, so that
// another run's rename over it is not refused for this run's sake.
void WindowsFileSystem::letGoOfOld(Slot& slot) {
  if (slot.old == nullptr) return;
  ::CloseHandle(slot.old);
  slot.old = nullptr;
}

IoResult WindowsFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  if (Slot* slot = slotOf(handle); slot != nullptr && slot->writing == Slot::Writing::inPlace) {
    slot->content.append(from, n);
    return {n, FsFault::none};
  }
  if (Slot* slot = slotOf(handle); slot != nullptr) letGoOfOld(*slot);
  DWORD err = ERROR_SUCCESS;
  const std::size_t done = writeAll(from, n, [&](const char* p, std::size_t k) {
    DWORD put = 0;
    if (!::WriteFile(handleOf(handle), p, static_cast<DWORD>(k), &put, nullptr)) {
      err = ::GetLastError();
      return -1LL;
    }
    return static_cast<long long>(put);
  });
  if (done == n) return {done, FsFault::none};
  return {done, err != ERROR_SUCCESS ? faultOf(err) : FsFault::noSpace};
}

FsFault WindowsFileSystem::cutToEmpty(FileHandle handle) {
  if (Slot* slot = slotOf(handle); slot != nullptr && slot->writing == Slot::Writing::inPlace) {
    slot->content.clear();
    return FsFault::none;
  }
  if (Slot* slot = slotOf(handle); slot != nullptr) letGoOfOld(*slot);
  void* h = handleOf(handle);
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return faultOf(::GetLastError());
  }
  return FsFault::none;
}

SizeResult WindowsFileSystem::size(FileHandle handle) {
  if (Slot* slot = slotOf(handle); slot != nullptr && slot->writing == Slot::Writing::inPlace) {
    return {static_cast<std::int64_t>(slot->content.size()), FsFault::none};
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(handle), &size)) return {0, faultOf(::GetLastError())};
  return {static_cast<std::int64_t>(size.QuadPart), FsFault::none};
}

FsFault WindowsFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handleOf(handle), to, nullptr, FILE_BEGIN)) return faultOf(::GetLastError());
  return FsFault::none;
}

// The new file takes the old one's place by one rename that replaces it, so
// that no moment finds the path empty or half written (the replace call,
// ReplaceFileW, moves the old file out of the way first on some systems). The
// new file takes the old one's attributes first. An old file another program
// holds open refuses the rename, whatever its sharing: the new content is
// copied over it instead, under a lock.
FsFault WindowsFileSystem::putInPlace(Slot& slot) {
  letGoOfOld(slot);
  const DWORD kept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (const DWORD attributes = ::GetFileAttributesW(slot.target.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesW(slot.made.c_str(), (attributes & kept) != 0 ? attributes & kept : FILE_ATTRIBUTE_NORMAL);
  }
  if (::MoveFileExW(slot.made.c_str(), slot.target.c_str(), MOVEFILE_REPLACE_EXISTING)) return FsFault::none;
  const DWORD err = ::GetLastError();
  if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION &&
      err != ERROR_USER_MAPPED_FILE) {
    return faultOf(err);
  }
  std::string content;
  HANDLE made = ::CreateFileW(slot.made.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE) return faultOf(::GetLastError());
  char buf[4096];
  DWORD got = 0;
  BOOL read = TRUE;
  while ((read = ::ReadFile(made, buf, sizeof buf, &got, nullptr)) && got > 0) content.append(buf, got);
  const DWORD readErr = read ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(made);
  if (readErr != ERROR_SUCCESS) return faultOf(readErr);
  HANDLE old = ::CreateFileW(slot.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (old == INVALID_HANDLE_VALUE) return faultOf(::GetLastError());
  FsFault fault = lockWithin(old, lockWaitSeconds) ? writeOver(old, content) : FsFault::busy;
  unlock(old);
  if (!::CloseHandle(old) && fault == FsFault::none) fault = faultOf(::GetLastError());
  if (fault == FsFault::none) ::DeleteFileW(slot.made.c_str());
  return fault;
}

FsFault WindowsFileSystem::close(FileHandle handle) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr) return FsFault::other;
  HANDLE h = slot->handle;
  slot->handle = nullptr;
  FsFault fault = FsFault::none;
  if (slot->writing == Slot::Writing::inPlace) {
    fault = writeOver(h, slot->content);
    unlock(h);
  }
  if (!::CloseHandle(h) && fault == FsFault::none) fault = faultOf(::GetLastError());
  if (slot->writing == Slot::Writing::replacing) {
    if (fault == FsFault::none) fault = putInPlace(*slot);
    if (slot->old != nullptr) ::CloseHandle(slot->old);
    if (fault != FsFault::none) ::DeleteFileW(slot->made.c_str());
  }
  *slot = Slot{};
  return fault;
}

void WindowsFileSystem::discard(FileHandle handle) {
  Slot* slot = slotOf(handle);
  if (slot == nullptr) return;
  if (slot->writing == Slot::Writing::inPlace) unlock(slot->handle);
  ::CloseHandle(slot->handle);
  if (slot->old != nullptr) ::CloseHandle(slot->old);
  if (slot->writing == Slot::Writing::replacing) ::DeleteFileW(slot->made.c_str());
  *slot = Slot{};
}

}  // namespace brisquen
