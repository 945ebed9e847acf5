#include "platform/windows/windowsdisk.h"

#include <windows.h>

#include <aclapi.h>

#include <cwctype>
#include <functional>
#include <string>

#include "platform/windows/widetext.h"
#include "prim/cp437.h"
#include "prim/writeall.h"

namespace brisquen {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

FsFault lastFault() { return faultOf(::GetLastError()); }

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

// The folder as a path to open: a drive's root keeps its backslash (without
// it, \\?\C: is the volume itself).
std::wstring openableFolder(const std::wstring& folder) {
  return !folder.empty() && folder.back() == L':' ? folder + L"\\" : folder;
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

// A refusal because another opener holds the file without sharing: which file
// it is can still be asked, with no access at all.
OpenResult heldElsewhere(const std::wstring& full, DWORD err) {
  OpenResult refused{-1, faultOf(err), {}};
  if (err != ERROR_SHARING_VIOLATION) return refused;
  HANDLE query = ::CreateFileW(full.c_str(), 0, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (query != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(query, &info)) {
    refused.file.identity = identityOf(query, info);
    refused.identified = true;
  }
  if (query != INVALID_HANDLE_VALUE) ::CloseHandle(query);
  return refused;
}

// Bytes through an offset given with the call, the position put back after:
// a call with an offset moves it on a handle opened for plain transfers.
template <typename Transfer>
IoResult transferAt(HANDLE h, std::int64_t offset, std::size_t n, Transfer transfer) {
  LARGE_INTEGER here{};
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT)) return {0, lastFault()};
  std::size_t done = 0;
  FsFault fault = FsFault::none;
  while (done < n) {
    OVERLAPPED at{};
    const auto from = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD moved = 0;
    if (!transfer(done, static_cast<DWORD>(n - done), &moved, &at)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_HANDLE_EOF) fault = faultOf(err);
      break;
    }
    if (moved == 0) break;
    done += moved;
  }
  if (!::SetFilePointerEx(h, here, nullptr, FILE_BEGIN) && fault == FsFault::none) fault = lastFault();
  return {done, fault};
}

// Attributes a new file takes from the one it replaces.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

FsFault copyAttributes(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO old{}, made{};
  if (!::GetFileInformationByHandleEx(from, FileBasicInfo, &old, sizeof old) ||
      !::GetFileInformationByHandleEx(to, FileBasicInfo, &made, sizeof made)) {
    return lastFault();
  }
  const DWORD wanted = old.FileAttributes & keptAttributes;
  if ((made.FileAttributes & keptAttributes) == wanted) return FsFault::none;
  FILE_BASIC_INFO set{};  // times of 0 stay as they are
  set.FileAttributes = wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(to, FileBasicInfo, &set, sizeof set)) return lastFault();
  return FsFault::none;
}

// An access control list someone set on the file itself, rather than the one
// its folder gives every new file: protected from the folder's, or with an
// entry of its own.
bool isExplicit(PACL dacl, SECURITY_DESCRIPTOR_CONTROL control) {
  if ((control & SE_DACL_PROTECTED) != 0 || dacl == nullptr) return true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace) || (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) == 0) return true;
  }
  return false;
}

FsFault copyAccessList(HANDLE from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD err = ::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
  if (err != ERROR_SUCCESS) return faultOf(err);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(sd, &control, &revision)) {
    err = ::GetLastError();
  } else if (isExplicit(dacl, control)) {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    err = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  }
  ::LocalFree(sd);
  return err == ERROR_SUCCESS ? FsFault::none : faultOf(err);
}

}  // namespace

std::wstring WindowsDisk::widePath(const std::string& bytes) {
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

WindowsDisk::~WindowsDisk() {
  for (void* h : files_) {
    if (h != nullptr) ::CloseHandle(h);
  }
}

FileHandle WindowsDisk::add(void* handle) {
  files_.push_back(handle);
  return static_cast<FileHandle>(files_.size() - 1);
}

void* WindowsDisk::handleOf(FileHandle file) const {
  if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return INVALID_HANDLE_VALUE;
  void* h = files_[static_cast<std::size_t>(file)];
  return h != nullptr ? h : INVALID_HANDLE_VALUE;
}

FolderHandle WindowsDisk::addFolder(std::wstring path) {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].empty()) {
      folders_[i] = std::move(path);
      return static_cast<FolderHandle>(i);
    }
  }
  folders_.push_back(std::move(path));
  return static_cast<FolderHandle>(folders_.size() - 1);
}

void WindowsDisk::closeFolder(FolderHandle folder) {
  if (folder >= 0 && static_cast<std::size_t>(folder) < folders_.size()) {
    folders_[static_cast<std::size_t>(folder)].clear();
  }
}

std::wstring WindowsDisk::pathIn(FolderHandle folder, const std::string& name) const {
  if (folder < 0 || static_cast<std::size_t>(folder) >= folders_.size()) return {};
  const std::wstring& path = folders_[static_cast<std::size_t>(folder)];
  if (path.empty()) return {};
  return path + L"\\" + platform::wideFromUtf8(name);
}

// Whether the running user owns the file: its owner is the user of this
// process's token. Not when either cannot be learned.
bool WindowsDisk::ownedByRunner(void* handle) {
  if (runner_.empty()) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD n = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    std::vector<unsigned char> user(n);
    const bool known = n > 0 && ::GetTokenInformation(token, TokenUser, user.data(), n, &n);
    ::CloseHandle(token);
    if (!known) return false;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const DWORD size = ::GetLengthSid(sid);
    const auto* bytes = static_cast<const unsigned char*>(sid);
    runner_.assign(bytes, bytes + size);
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner != nullptr && ::EqualSid(owner, runner_.data());
  ::LocalFree(sd);
  return same;
}

// What an opened handle is: a file on a disk (or a folder), a device or a pipe.
bool WindowsDisk::describe(void* handle, const std::wstring& full, OpenedFile& file, bool owner, bool linkItself) {
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    file.identity = identityOf(handle, info);
    file.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    // (a link itself, opened as it is, is no plain file)
    if (linkItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) file.kind = FileKind::other;
    file.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    file.links = info.nNumberOfLinks;
    if (owner) file.ownedByRunner = ownedByRunner(handle);
  } else {
    // A device or a pipe has no file index: it is known by its full name.
    file.identity = {0, std::hash<std::wstring>{}(full), {}};
    file.kind = type == FILE_TYPE_CHAR   ? FileKind::charDevice
                : type == FILE_TYPE_PIPE ? FileKind::fifo
                                         : FileKind::other;
  }
  return true;
}

OpenResult WindowsDisk::openFile(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (const FsFault drive = missingDrive(wide); drive != FsFault::none) return {-1, drive, {}};
  const std::wstring full = fullPath(wide);
  if (full.empty()) return {-1, lastFault(), {}};
  // Shared with everyone, so a log the board holds open can be read.
  HANDLE h =
      ::CreateFileW(full.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return heldElsewhere(full, ::GetLastError());
  OpenedFile file;
  if (!describe(h, full, file, false)) {
    ::CloseHandle(h);
    return {-1, FsFault::unidentified, {}};
  }
  if (file.kind == FileKind::folder) {
    ::CloseHandle(h);
    return {-1, FsFault::isFolder, {}};
  }
  return {add(h), FsFault::none, file};
}

Target WindowsDisk::openTarget(const std::string& path) {
  Target target;
  const std::wstring wide = widePath(path);
  if (const FsFault drive = missingDrive(wide); drive != FsFault::none) {
    target.fault = drive;
    return target;
  }
  const std::wstring full = fullPath(wide);
  if (full.empty()) {
    target.fault = lastFault();
    return target;
  }
  // Shared with everyone: another run may open it too and wait for its lock.
  HANDLE h = ::CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) {
      const OpenResult refused = heldElsewhere(full, err);
      target.fault = refused.fault;
      target.status = refused.file;
      target.identified = refused.identified;
      return target;
    }
    // Nothing there yet: the file is known by its folder and its name.
    const std::wstring folder = folderOf(full);
    HANDLE f = ::CreateFileW(openableFolder(folder).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      target.fault = lastFault();
      return target;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(f, &info);
    if (known) {
      target.status.identity = identityOf(f, info);
      // (on a volume without a serial number, the folder as the system resolves it)
      target.status.identity.name =
          capitalsOf((info.dwVolumeSerialNumber == 0 ? finalPathOf(f) : std::wstring()) + full.substr(folder.size()));
    }
    ::CloseHandle(f);
    if (!known) {
      target.fault = FsFault::unidentified;
      return target;
    }
    target.folder = addFolder(folder);
    target.name = platform::utf8FromWide(full.c_str() + folder.size() + 1);
    return target;
  }
  if (!describe(h, full, target.status, true)) {
    ::CloseHandle(h);
    target.fault = FsFault::unidentified;
    return target;
  }
  if (target.status.kind == FileKind::regular) {
    // A link keeps being a link: the file it leads to is the one replaced.
    std::wstring at = finalPathOf(h);
    if (at.empty()) at = full;
    const std::wstring folder = folderOf(at);
    target.folder = addFolder(folder);
    target.name = platform::utf8FromWide(at.c_str() + folder.size() + 1);
  }
  target.file = add(h);
  return target;
}

std::vector<std::string> WindowsDisk::namesIn(FolderHandle folder, const std::string& prefix) {
  std::vector<std::string> names;
  const std::wstring pattern = pathIn(folder, prefix + "*");
  if (pattern.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // (the system's match ignores case; the prefix is to be there as it is)
    std::string name = platform::utf8FromWide(found.cFileName);
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

std::optional<OpenedFile> WindowsDisk::statusOf(FolderHandle folder, const std::string& name) {
  const std::wstring path = pathIn(folder, name);
  if (path.empty()) return std::nullopt;
  // Its attributes and owner only, which no opener's sharing refuses.
  HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  OpenedFile file;
  const bool known = describe(h, path, file, true, true);
  ::CloseHandle(h);
  if (!known) return std::nullopt;
  return file;
}

OpenResult WindowsDisk::openEntry(FolderHandle folder, const std::string& name) {
  const std::wstring path = pathIn(folder, name);
  if (path.empty()) return {-1, FsFault::other, {}};
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return {-1, lastFault(), {}};
  OpenedFile file;
  if (!describe(h, path, file, false, true)) {
    ::CloseHandle(h);
    return {-1, FsFault::unidentified, {}};
  }
  return {add(h), FsFault::none, file};
}

NewFile WindowsDisk::createFile(FolderHandle folder, const std::string& name) {
  const std::wstring path = pathIn(folder, name);
  if (path.empty()) return {-1, FsFault::other, true};
  // Others may read it and remove it; it may take the old file's access list.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {-1, lastFault(), true};
  return {add(h), FsFault::none, true};
}

// Every file made here has its name from the start.
FsFault WindowsDisk::giveName(FileHandle, FolderHandle, const std::string&) { return FsFault::other; }

// One rename that replaces the old file, so that no moment finds the path
// empty or half written (the replace call, ReplaceFileW, moves the old file
// out of the way first on some systems). A file another program holds open
// refuses it, whatever its sharing.
FsFault WindowsDisk::rename(FolderHandle folder, const std::string& from, const std::string& to) {
  const std::wstring source = pathIn(folder, from), target = pathIn(folder, to);
  if (source.empty() || target.empty()) return FsFault::other;
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return FsFault::none;
  const DWORD err = ::GetLastError();
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION ||
      err == ERROR_USER_MAPPED_FILE) {
    return FsFault::heldOpen;
  }
  return faultOf(err);
}

FsFault WindowsDisk::remove(FolderHandle folder, const std::string& name) {
  const std::wstring path = pathIn(folder, name);
  if (path.empty()) return FsFault::other;
  return ::DeleteFileW(path.c_str()) ? FsFault::none : lastFault();
}

// The old file's attributes (hidden, system, archive, not indexed), and its
// access list where it has one of its own; one the folder gives it, the new
// file has from the folder already.
FsFault WindowsDisk::copyRights(FileHandle from, FileHandle to) {
  HANDLE old = handleOf(from), made = handleOf(to);
  if (const FsFault fault = copyAttributes(old, made); fault != FsFault::none) return fault;
  return copyAccessList(old, made);
}

bool WindowsDisk::tryLock(FileHandle file) {
  OVERLAPPED whole{};
  if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
    return true;
  }
  const DWORD err = ::GetLastError();
  return err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING;  // no locks here: as unlocked
}

IoResult WindowsDisk::read(FileHandle file, char* into, std::size_t n) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(file), into, static_cast<DWORD>(n), &got, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return {0, FsFault::none};  // the end
    return {0, faultOf(err)};
  }
  return {got, FsFault::none};
}

IoResult WindowsDisk::readAt(FileHandle file, std::int64_t offset, char* into, std::size_t n) {
  HANDLE h = handleOf(file);
  return transferAt(h, offset, n, [&](std::size_t done, DWORD k, DWORD* moved, OVERLAPPED* at) {
    return ::ReadFile(h, into + done, k, moved, at);
  });
}

IoResult WindowsDisk::write(FileHandle file, const char* from, std::size_t n) {
  HANDLE h = handleOf(file);
  DWORD err = ERROR_SUCCESS;
  const std::size_t done = writeAll(from, n, [&](const char* p, std::size_t k) {
    DWORD put = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(k), &put, nullptr)) {
      err = ::GetLastError();
      return -1LL;
    }
    return static_cast<long long>(put);
  });
  if (done == n) return {done, FsFault::none};
  return {done, err != ERROR_SUCCESS ? faultOf(err) : FsFault::noSpace};
}

IoResult WindowsDisk::writeAt(FileHandle file, std::int64_t offset, const char* from, std::size_t n) {
  HANDLE h = handleOf(file);
  return transferAt(h, offset, n, [&](std::size_t done, DWORD k, DWORD* moved, OVERLAPPED* at) {
    return ::WriteFile(h, from + done, k, moved, at);
  });
}

FsFault WindowsDisk::cut(FileHandle file, std::int64_t length) {
  HANDLE h = handleOf(file);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return FsFault::none;
  // Where that is not offered: the end set at the position, which goes back after.
  LARGE_INTEGER here{};
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
      !::SetFilePointerEx(h, end.EndOfFile, nullptr, FILE_BEGIN)) {
    return lastFault();
  }
  const FsFault fault = ::SetEndOfFile(h) ? FsFault::none : lastFault();
  if (!::SetFilePointerEx(h, here, nullptr, FILE_BEGIN) && fault == FsFault::none) return lastFault();
  return fault;
}

SizeResult WindowsDisk::size(FileHandle file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(file), &size)) return {0, lastFault()};
  return {static_cast<std::int64_t>(size.QuadPart), FsFault::none};
}

FsFault WindowsDisk::setPosition(FileHandle file, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN)) return lastFault();
  return FsFault::none;
}

FsFault WindowsDisk::close(FileHandle file) {
  HANDLE h = handleOf(file);
  if (h == INVALID_HANDLE_VALUE) return FsFault::other;
  files_[static_cast<std::size_t>(file)] = nullptr;
  OVERLAPPED whole{};
  ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);  // (an error when none was held)
  return ::CloseHandle(h) ? FsFault::none : lastFault();
}

std::uint64_t WindowsDisk::processId() { return ::GetCurrentProcessId(); }

bool WindowsDisk::processRuns(std::uint64_t id) {
  if (id > MAXDWORD) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // refused: a process of another user
  DWORD code = 0;
  const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return alive;
}

std::uint64_t WindowsDisk::uniqueNumber() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return (static_cast<std::uint64_t>(now.QuadPart) << 8) + (++made_ & 0xff);
}

void WindowsDisk::pause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace brisquen
