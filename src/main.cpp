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
#include "driver/setupcheck.h"
#include "output/console.h"
#include "output/screenoutput.h"
#include "platform/platform.h"
#include "prim/dryrunfilesystem.h"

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
    // Text lines end as the system's own do.
    const auto lines = [](std::string_view text) {
      std::string ended;
      for (const char c : text) {
        if (c == '\n') {
          ended += platform::lineEnd();
        } else {
          ended += c;
        }
      }
      return ended;
    };
    switch (requestOf(arguments)) {
      case Request::help:
        out->write(lines(helpText()));
        return 0;
      case Request::version:
        out->write(lines(versionText()));
        return 0;
      case Request::wrong:
        err->write(lines(usageText()));
        return 2;
      case Request::check: {
        const auto disk = platform::disk();
        DryRunFileSystem files(*disk);
        const SetupReport report = checkSetup(files, commandTail(checkArguments(arguments), Letters::asTyped));
        std::string text;
        for (const std::string& line : report.lines) text += line + '\n';
        out->write(lines(text));
        return report.good ? 0 : 1;
      }
      case Request::run:
        break;
    }

    ScreenOutput screen(platform::openTerminal, {*out, *err, platform::streamShows(1), platform::streamShows(2)});
    Console& console = screen.console();

    const auto files = platform::fileSystem();
    const auto keys = platform::keyboard();
    try {
      MainSequence run(console, *files, keys.get());
      run.run(commandTail(arguments, Letters::asTyped));
    } catch (...) {
      // Every failure of a step is trapped inside the run; whatever else could
      // escape (memory gone before the trap is up) still ends with status 0.
    }
    console.flush();
  } catch (...) {
  }
  return 0;
}
