#include "platform/windows/windowsfilesystem.h"

#include <windows.h>

#include <cwctype>
#include <functional>
#include <string>

#include "output/terminal.h"
#include "platform/windows/widetext.h"

namespace brisquen {

namespace {

// What the system's error numbers mean to the channel layer.
FsFault faultOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND: return FsFault::noEntry;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return FsFault::noFolder;
    case ERROR_ACCESS_DENIED: return FsFault::accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return FsFault::busy;
    case ERROR_WRITE_PROTECT: return FsFault::readOnly;
    case ERROR_NOT_READY: return FsFault::notReady;
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK: return FsFault::badMedium;
    case ERROR_WRITE_FAULT: return FsFault::writeFault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_SEEK:
    case ERROR_IO_DEVICE: return FsFault::ioError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return FsFault::noSpace;
    case ERROR_CANNOT_MAKE: return FsFault::noRoom;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return FsFault::nameTooLong;
    default: return FsFault::other;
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

}  // namespace

std::wstring WindowsFileSystem::widePath(const std::string& bytes) {
  if (std::wstring utf8 = platform::wideFromUtf8(bytes, MB_ERR_INVALID_CHARS); !utf8.empty() || bytes.empty()) return utf8;
  // Not UTF-8: a name written by an old DOS editor, in code page 437.
  std::wstring wide;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    wide += b < 0x80 ? std::wstring(1, static_cast<wchar_t>(b)) : platform::wideFromUtf8(glyphUtf8(b), 0);
  }
  return wide;
}

WindowsFileSystem::~WindowsFileSystem() {
  for (void* h : handles_) {
    if (h != nullptr) ::CloseHandle(h);
  }
}

void* WindowsFileSystem::handleOf(FileHandle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(handle)];
}

OpenResult WindowsFileSystem::open(const std::string& path, bool forWriting) {
  const std::wstring wide = widePath(path);
  if (const FsFault drive = missingDrive(wide); drive != FsFault::none) return {-1, drive, {}};
  const std::wstring full = fullPath(wide);
  if (full.empty()) return {-1, faultOf(::GetLastError()), {}};
  // Reading shares with everyone, so a log the board holds open can be read;
  // writing lets others read the bulletin but not write it meanwhile.
  const DWORD access = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(full.c_str(), access, share, nullptr, forWriting ? OPEN_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    OpenResult refused{-1, faultOf(err), {}};
    if (err == ERROR_SHARING_VIOLATION) {
      // Held by another opener: which file it is can still be asked, with no access at all.
      HANDLE query = ::CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
      BY_HANDLE_FILE_INFORMATION info;
      if (query != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(query, &info)) {
        refused.file.identity = {info.dwVolumeSerialNumber,
                                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        refused.identified = true;
      }
      if (query != INVALID_HANDLE_VALUE) ::CloseHandle(query);
    }
    return refused;
  }

  OpenedFile file;
  const DWORD type = ::GetFileType(h);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
      ::CloseHandle(h);
      return {-1, FsFault::unidentified, {}};
    }
    file.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    file.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    file.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  } else {
    // A device or a pipe has no file index: it is known by its full name.
    file.identity = {0, std::hash<std::wstring>{}(full)};
    file.kind = type == FILE_TYPE_CHAR ? FileKind::charDevice : type == FILE_TYPE_PIPE ? FileKind::fifo : FileKind::other;
  }
  if (!forWriting && file.kind == FileKind::folder) {
    ::CloseHandle(h);
    return {-1, FsFault::isFolder, {}};
  }
  handles_.push_back(h);
  return {static_cast<FileHandle>(handles_.size() - 1), FsFault::none, file};
}

OpenResult WindowsFileSystem::openForRead(const std::string& path) { return open(path, false); }
OpenResult WindowsFileSystem::openForWrite(const std::string& path) { return open(path, true); }

IoResult WindowsFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(handle), into, static_cast<DWORD>(n), &got, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return {0, FsFault::none};  // the end
    return {0, faultOf(err)};
  }
  return {got, FsFault::none};
}

IoResult WindowsFileSystem::readHead(FileHandle handle, char* into, std::size_t n) {
  void* h = handleOf(handle);
  LARGE_INTEGER here{};
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT)) return {0, faultOf(::GetLastError())};
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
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

IoResult WindowsFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    DWORD put = 0;
    if (!::WriteFile(handleOf(handle), from + done, static_cast<DWORD>(n - done), &put, nullptr)) {
      return {done, faultOf(::GetLastError())};
    }
    if (put == 0) return {done, FsFault::noSpace};
    done += put;
  }
  return {done, FsFault::none};
}

FsFault WindowsFileSystem::cutToEmpty(FileHandle handle) {
  void* h = handleOf(handle);
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return faultOf(::GetLastError());
  }
  return FsFault::none;
}

SizeResult WindowsFileSystem::size(FileHandle handle) {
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

FsFault WindowsFileSystem::close(FileHandle handle) {
  void* h = handleOf(handle);
  if (h == nullptr) return FsFault::other;
  handles_[static_cast<std::size_t>(handle)] = nullptr;
  if (!::CloseHandle(h)) return faultOf(::GetLastError());
  return FsFault::none;
}

}  // namespace brisquen
