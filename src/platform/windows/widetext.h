// UTF-8 bytes and the UTF-16 text the Win32 API takes, each way.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brisquen::platform {

/// The UTF-16 form of UTF-8 bytes; with MB_ERR_INVALID_CHARS in flags, empty
/// when they are not valid UTF-8.
inline std::wstring wideFromUtf8(std::string_view bytes, DWORD flags = 0) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

/// The UTF-8 bytes of a zero-ended UTF-16 text.
inline std::string utf8FromWide(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.pop_back();  // the terminating zero
  return bytes;
}

}  // namespace brisquen::platform
