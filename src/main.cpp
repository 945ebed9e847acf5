// brisquen: writes the "last callers" bulletins of a dial-up board.
//
// Usage: brisquen CONFIGURATION-FILE
//
// Here the real platform is wired in: the POSIX file system, the terminal (or
// the redirected standard output) and the keyboard for the fatal stop. The run
// itself is the main sequence; the exit status is always 0.
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/configuration.h"
#include "driver/mainsequence.h"
#include "output/console.h"
#include "output/fdsink.h"
#include "output/terminal.h"
#include "prim/posixfilesystem.h"

namespace {

class TerminalKeyboard : public brisquen::Keyboard {
 public:
  bool interactive() override { return ::isatty(0) == 1 && ::isatty(1) == 1; }
  void waitForKey() override {
    termios saved{};
    const bool raw = ::tcgetattr(0, &saved) == 0;
    if (raw) {
      termios keyAtATime = saved;
      keyAtATime.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      keyAtATime.c_cc[VMIN] = 1;
      keyAtATime.c_cc[VTIME] = 0;
      ::tcsetattr(0, TCSANOW, &keyAtATime);
    }
    char key;
    while (::read(0, &key, 1) < 0 && errno == EINTR) {
    }
    if (raw) ::tcsetattr(0, TCSANOW, &saved);
  }
};

bool localeIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A closed standard stream would hand its number to the next file opened, and
// screen text would land in a bulletin: give each closed one /dev/null.
void keepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsOpen();
  // A closed pipe or a full disk must not stop a run: the failures come back
  // as errors from the calls instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  // A terminal that cannot draw (TERM=dumb) gets the screen text as a
  // redirected stream does, and nothing is drawn anywhere.
  const char* term = std::getenv("TERM");
  const bool canDraw = term == nullptr || std::strcmp(term, "dumb") != 0;
  const bool drawOnOutput = canDraw && ::isatty(1) == 1;
  int displayFd = -1;
  if (drawOnOutput) {
    displayFd = 1;
  } else if (canDraw) {
    displayFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }

  std::unique_ptr<brisquen::FdSink> redirected;
  std::unique_ptr<brisquen::TerminalDisplay> display;
  std::unique_ptr<brisquen::Console> console;
  try {
    if (!drawOnOutput) redirected = std::make_unique<brisquen::FdSink>(1, 2);
    int width = 80, height = 25;
    if (displayFd >= 0) {
      brisquen::TerminalDisplay::sizeOf(displayFd, width, height);
      display = std::make_unique<brisquen::TerminalDisplay>(displayFd, localeIsUtf8());
    }
    console = std::make_unique<brisquen::Console>(width, height, display.get(), redirected.get());
  } catch (...) {
    // No terminal to draw on after all: the run goes on without one.
    display.reset();
    try {
      console = std::make_unique<brisquen::Console>(80, 25, nullptr, redirected.get());
    } catch (...) {
    }
  }
  if (console == nullptr) return 0;

  brisquen::PosixFileSystem fileSystem;
  TerminalKeyboard keyboard;
  try {
    brisquen::MainSequence run(*console, fileSystem, &keyboard);
    run.run(brisquen::commandTail(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (...) {
    // Every failure of a step is trapped inside the run; whatever else could
    // escape (memory gone before the trap is up) still ends with status 0.
  }
  console->flush();
  return 0;
}
