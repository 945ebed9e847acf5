// The process, standard streams, console and keyboard on Windows.
#include <windows.h>  // first: shellapi.h needs it

#include <shellapi.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/widetext.h"
#include "platform/windows/windowsdisk.h"
#include "prim/diskfilesystem.h"
#include "prim/writeall.h"

namespace brisquen::platform {

namespace {

bool isConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// Bytes as they stand, to a file, a pipe or a device.
class HandleWriter : public ByteWriter {
 public:
  explicit HandleWriter(HANDLE h) : h_(h) {}
  std::size_t write(std::string_view bytes) override {
    return writeAll(bytes.data(), bytes.size(), [&](const char* p, std::size_t n) {
      DWORD put = 0;
      return ::WriteFile(h_, p, static_cast<DWORD>(n), &put, nullptr) ? static_cast<long long>(put) : -1LL;
    });
  }

 private:
  HANDLE h_;
};

// UTF-8 text to a console, as UTF-16: what is written is shown as it is.
class ConsoleWriter : public ByteWriter {
 public:
  explicit ConsoleWriter(HANDLE h) : h_(h) {}
  std::size_t write(std::string_view bytes) override {
    const std::wstring text = wideFromUtf8(bytes);
    const std::size_t done = writeAll(text.data(), text.size(), [&](const wchar_t* p, std::size_t n) {
      DWORD put = 0;
      return ::WriteConsoleW(h_, p, static_cast<DWORD>(n), &put, nullptr) ? static_cast<long long>(put) : -1LL;
    });
    return done == text.size() ? bytes.size() : 0;
  }

 private:
  HANDLE h_;
};

// A console that takes ECMA-48 sequences: its own mode is given back at the end.
class VirtualTerminal : public Ecma48Terminal {
 public:
  VirtualTerminal(HANDLE h, DWORD savedMode, bool owned)
      : Ecma48Terminal(std::make_unique<ConsoleWriter>(h), true), h_(h), savedMode_(savedMode), owned_(owned) {}
  ~VirtualTerminal() override {
    flush();
    ::SetConsoleMode(h_, savedMode_);
    if (owned_) ::CloseHandle(h_);
  }

 private:
  HANDLE h_;
  DWORD savedMode_;
  bool owned_;
};

// A console drawn through its buffer: each glyph is put at its cell as it is,
// so nothing a text holds is ever obeyed, and nothing wraps or scrolls.
class ConsoleBuffer : public TerminalDevice {
 public:
  ConsoleBuffer(HANDLE h, bool owned) : h_(h), owned_(owned) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(h_, &info)) origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
  }
  ~ConsoleBuffer() override {
    if (owned_) ::CloseHandle(h_);
  }
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  bool takesUtf8() const override { return true; }
  void clear() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(h_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(h_, L' ', cells, COORD{0, 0}, &written);
    ::FillConsoleOutputAttribute(h_, info.wAttributes, cells, COORD{0, 0}, &written);
    moveCursor(1, 1);
  }
  void moveCursor(int row, int column) override {
    at_ = COORD{static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
    ::SetConsoleCursorPosition(h_, at_);
  }
  void put(std::string_view glyphs) override {
    const std::wstring text = wideFromUtf8(glyphs);  // one UTF-16 unit a glyph: code page 437 is all in the BMP
    DWORD written = 0;
    ::WriteConsoleOutputCharacterW(h_, text.data(), static_cast<DWORD>(text.size()), at_, &written);
    at_.X = static_cast<SHORT>(at_.X + static_cast<SHORT>(text.size()));
  }
  void bell() override { ::MessageBeep(MB_OK); }
  void flush() override {}

 private:
  HANDLE h_;
  bool owned_;
  COORD origin_{0, 0};
  COORD at_{0, 0};
};

class ConsoleKeyboard : public Keyboard {
 public:
  bool interactive() override {
    return isConsole(::GetStdHandle(STD_INPUT_HANDLE)) && isConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
  }
  void waitForKey() override {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(in);
    for (;;) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (!::ReadConsoleInputW(in, &record, 1, &got)) return;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
  }
};

}  // namespace

void prepareProcess() {
  // A drive without a medium is a failure to report, not a dialog to answer.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::string> arguments(int, char**) {
  // The wide command line: the bytes of every name, whatever the code page.
  std::vector<std::string> words;
  int count = 0;
  if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) words.push_back(utf8FromWide(argv[i]));
    ::LocalFree(argv);
  }
  return words;
}

std::unique_ptr<ByteWriter> standardOutput() {
  return std::make_unique<HandleWriter>(::GetStdHandle(STD_OUTPUT_HANDLE));
}
std::unique_ptr<ByteWriter> standardError() { return std::make_unique<HandleWriter>(::GetStdHandle(STD_ERROR_HANDLE)); }

ControlBytes streamShows(int stream) {
  HANDLE h = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!isConsole(h)) return ControlBytes::asTheyAre;
  return ::GetConsoleOutputCP() == CP_UTF8 ? ControlBytes::utf8Glyphs : ControlBytes::asciiGlyphs;
}

TerminalAccess openTerminal() {
  TerminalAccess terminal;
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  terminal.onStandardOutput = isConsole(out);
  HANDLE h = out;
  if (!terminal.onStandardOutput) {
    // The console window of a run whose output goes to a file, if it has one.
    h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !isConsole(h)) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      return terminal;
    }
  }
  const bool owned = h != out;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(h, &info)) {
    terminal.width = info.srWindow.Right - info.srWindow.Left + 1;
    terminal.height = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  // The console buffer calls put each glyph where it belongs on every console
  // that has a buffer; ECMA-48 is for a console that has none (Wine's consoles
  // take both, but misplace text drawn through ECMA-48 cursor moves).
  DWORD mode = 0;
  ::GetConsoleMode(h, &mode);
  if (::GetConsoleScreenBufferInfo(h, &info)) {
    terminal.device = std::make_unique<ConsoleBuffer>(h, owned);
  } else if (::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    terminal.device = std::make_unique<VirtualTerminal>(h, mode, owned);
  } else if (owned) {
    ::CloseHandle(h);
  }
  return terminal;
}

std::unique_ptr<FileSystem> fileSystem() { return std::make_unique<DiskFileSystem>(disk()); }
std::unique_ptr<Disk> disk() { return std::make_unique<WindowsDisk>(); }
std::string_view lineEnd() { return "\r\n"; }
std::unique_ptr<Keyboard> keyboard() { return std::make_unique<ConsoleKeyboard>(); }

}  // namespace brisquen::platform
