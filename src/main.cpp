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
#include "output/screenoutput.h"
#include "platform/platform.h"

#if defined(__GLIBCXX__)
// The C++ runtime's own first handler for std::terminate, made the program's:
// the same quiet end as below, from the first instruction on. The runtime's
// handler, which prints the exception's name, is then not linked in, nor the
// demangler it needs: in a statically linked program, some hundreds of
// relocations fewer at every start.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::_Exit(0); }
}  // namespace __gnu_cxx
#endif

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
