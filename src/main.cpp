// brisquen: writes the "last callers" bulletins of a dial-up board.
//
// Usage: brisquen CONFIGURATION-FILE
//
// Here the real platform is wired in: the file system, the terminal (or the
// redirected standard output) and the keyboard for the fatal stop. The run
// itself is the main sequence; the exit status is always 0.
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "driver/commandline.h"
#include "driver/configuration.h"
#include "driver/mainsequence.h"
#include "output/console.h"
#include "output/streamsink.h"
#include "output/terminal.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace brisquen;
  // With memory too short even to report a failure (an exception that cannot
  // be made), the run ends where it is: no bulletin is put in place half
  // written, nothing read is changed, and the status is still 0.
  std::set_terminate([] { std::_Exit(0); });
  try {
    platform::prepareProcess();
    const auto out = platform::standardOutput();
    const auto err = platform::standardError();
    const std::vector<std::string> arguments = platform::arguments(argc, argv);
    if (const Request asked = requestOf(arguments); asked != Request::run) {
      out->write(asked == Request::help ? helpText() : versionText());
      return 0;
    }

    const ControlBytes outShows = platform::streamShows(1);
    const ControlBytes errShows = platform::streamShows(2);
    platform::Terminal terminal;
    std::unique_ptr<StreamSink> redirected;
    std::unique_ptr<TerminalDisplay> display;
    std::unique_ptr<Console> console;
    try {
      terminal = platform::openTerminal();
      if (!terminal.onStandardOutput) redirected = std::make_unique<StreamSink>(*out, err.get(), outShows, errShows);
      if (terminal.device) display = std::make_unique<TerminalDisplay>(*terminal.device);
      console = std::make_unique<Console>(terminal.width, terminal.height, display.get(), redirected.get());
    } catch (...) {
      // No terminal to draw on after all (a size beyond memory, say): the run
      // goes on without one.
      display.reset();
      if (terminal.onStandardOutput) redirected.reset();
      if (!redirected) redirected = std::make_unique<StreamSink>(*out, err.get(), outShows, errShows);
      console = std::make_unique<Console>(80, 25, nullptr, redirected.get());
    }

    const auto files = platform::fileSystem();
    const auto keys = platform::keyboard();
    try {
      MainSequence run(*console, *files, keys.get());
      run.run(commandTail(arguments, Letters::asTyped));
    } catch (...) {
      // Every failure of a step is trapped inside the run; whatever else could
      // escape (memory gone before the trap is up) still ends with status 0.
    }
    console->flush();
  } catch (...) {
  }
  return 0;
}
