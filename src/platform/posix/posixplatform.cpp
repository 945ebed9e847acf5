// The process, standard streams, terminal and keyboard on a POSIX system.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posixdisk.h"
#include "prim/diskfilesystem.h"
#include "prim/writeall.h"

namespace brisquen::platform {

namespace {

class DescriptorWriter : public ByteWriter {
 public:
  explicit DescriptorWriter(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
  ~DescriptorWriter() override {
    if (owned_) ::close(fd_);
  }
  // A copy of an owning writer would close the same descriptor a second time, perhaps after the
  // system had given its number to another file.
  DescriptorWriter(const DescriptorWriter&) = delete;
  DescriptorWriter& operator=(const DescriptorWriter&) = delete;

  std::size_t write(std::string_view bytes) override {
    return writeAll(bytes.data(), bytes.size(), [&](const char* p, std::size_t n) {
      // A signal that arrives before any byte is written makes the call fail with EINTR, so the
      // same range is tried again; a short count or any other error goes back to writeAll.
      for (;;) {
        const ssize_t put = ::write(fd_, p, n);
        if (!(put < 0 && errno == EINTR)) return put;
      }
    });
  }

 private:
  int fd_;
  bool owned_;
};

class TerminalKeyboard : public Keyboard {
 public:
  bool interactive() override { return ::isatty(0) == 1 && ::isatty(1) == 1; }
  void waitForKey() override {
    termios saved{};
    // This fails when standard input is no terminal; the settings are then left alone and one byte
    // is simply read.
    const bool raw = ::tcgetattr(0, &saved) == 0;
    if (raw) {
      termios keyAtATime = saved;
      // Without ICANON a key arrives before Enter is pressed, and without ECHO it is not shown.
      // ISIG is untouched, so the interrupt key still raises its signal.
      keyAtATime.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      keyAtATime.c_cc[VMIN] = 1;
      keyAtATime.c_cc[VTIME] = 0;
      ::tcsetattr(0, TCSANOW, &keyAtATime);
    }
    char key;
    // End of input returns 0 and ends the wait too, so a closed input does not hang here.
    while (::read(0, &key, 1) < 0 && errno == EINTR) {
    }
    if (raw) ::tcsetattr(0, TCSANOW, &saved);
  }
};

bool localeIsUtf8() {
  // A program starts in the "C" locale, so without this call the codeset below would not be the
  // one the user's environment names.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

void prepareProcess() {
  // Keeps a file opened later from landing on a standard number and receiving output meant for the
  // stream. Since open takes the lowest free number, going upwards fills each gap directly: with 0
  // and 2 closed, the first open returns 0 and the next 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // With both signals ignored, a write to a closed pipe or past the file size limit fails with
  // EPIPE or EFBIG instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::unique_ptr<ByteWriter> standardOutput() { return std::make_unique<DescriptorWriter>(1); }
std::unique_ptr<ByteWriter> standardError() { return std::make_unique<DescriptorWriter>(2); }

ControlBytes streamShows(int stream) {
  if (::isatty(stream) != 1) return ControlBytes::asTheyAre;
  return localeIsUtf8() ? ControlBytes::utf8Glyphs : ControlBytes::asciiGlyphs;
}

TerminalAccess openTerminal() {
  TerminalAccess terminal;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return terminal;
  terminal.onStandardOutput = ::isatty(1) == 1;
  // With output redirected, /dev/tty still reaches the controlling terminal; the open fails when
  // the process has none.
  const int fd = terminal.onStandardOutput ? 1 : ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return terminal;
  auto stream = std::make_unique<DescriptorWriter>(fd, fd != 1);
  winsize ws{};
  // A terminal may report 0 columns or rows when its size is unknown; width and height then keep
  // their initial values.
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    terminal.width = ws.ws_col;
    terminal.height = ws.ws_row;
  }
  terminal.device = std::make_unique<Ecma48Terminal>(std::move(stream), localeIsUtf8());
  return terminal;
}

std::unique_ptr<FileSystem> fileSystem() { return std::make_unique<DiskFileSystem>(disk()); }
std::unique_ptr<Disk> disk() { return std::make_unique<PosixDisk>(); }
std::string_view lineEnd() { return "\n"; }
std::unique_ptr<Keyboard> keyboard() { return std::make_unique<TerminalKeyboard>(); }

}  // namespace brisquen::platform
