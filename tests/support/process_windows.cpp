// The test support's Windows side: temporary folders and running the program.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/testsupport.h"

namespace brisquen::test {

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

// One word of a command line, quoted as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string drain(HANDLE pipe) {
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  return bytes;
}

}  // namespace

std::string makeTempFolder() {
  const auto base = std::filesystem::temp_directory_path();
  for (unsigned n = 0;; ++n) {
    const auto candidate = base / ("brisquen-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                   std::to_string(::GetTickCount64()) + "-" + std::to_string(n));
    std::error_code failed;
    if (std::filesystem::create_directory(candidate, failed)) return candidate.string();
    if (n > 1000) throw std::runtime_error("no temporary folder");
  }
}

std::string programPath() { return BRISQUEN_BINARY; }

std::vector<std::string> programCommand(const std::string& program) { return {program}; }

ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) || !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = null;
  start.hStdOutput = options.output == RunOptions::Output::closed ? nullptr : outWrite;
  start.hStdError = errWrite;
  // A run to be killed writes to the null device: nothing to read from it.
  const bool killed = options.killAfterMicroseconds > 0;
  if (killed) start.hStdOutput = start.hStdError = null;
  const std::wstring program = wide(options.program.empty() ? programPath() : options.program);
  std::wstring line = quoted(program);
  for (const auto& a : arguments) line += L" " + quoted(wide(a));
  PROCESS_INFORMATION child{};
  // A run to be killed gets no console at all: under Wine, the console host of
  // a process killed while it starts outlives it, holding the test's output.
  const DWORD console = killed ? DETACHED_PROCESS : CREATE_NO_WINDOW;
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, console, nullptr,
                                        wide(folder).c_str(), &start, &child);
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  ::CloseHandle(null);
  ProgramResult result;
  if (!started) {
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    result.exitStatus = 127;
    return result;
  }
  std::thread killer;
  if (options.killAfterMicroseconds > 0) {
    killer = std::thread([process = child.hProcess, us = options.killAfterMicroseconds] {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      ::TerminateProcess(process, 9);
    });
  }
  // Both streams at once, so that neither can fill up while the other is read.
  std::thread errors([&] {
    if (!killed) result.errors = drain(errRead);
  });
  if (killed) {
    // nothing to read
  } else if (options.output == RunOptions::Output::closedAfterOneByte) {
    char one;
    DWORD got = 0;
    if (::ReadFile(outRead, &one, 1, &got, nullptr) && got == 1) result.output.assign(1, one);
  } else {
    result.output = drain(outRead);
  }
  ::CloseHandle(outRead);
  if (::WaitForSingleObject(child.hProcess, options.timeLimitSeconds * 1000) != WAIT_OBJECT_0) {
    ::TerminateProcess(child.hProcess, 1);  // a hang: ended by the time limit
    ::WaitForSingleObject(child.hProcess, INFINITE);
    result.exitStatus = -1;
  } else {
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    result.exitStatus = static_cast<int>(status);
  }
  errors.join();
  if (killer.joinable()) killer.join();
  ::CloseHandle(errRead);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
  return result;
}

}  // namespace brisquen::test
