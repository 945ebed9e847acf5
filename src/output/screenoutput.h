// ScreenOutput: decides once where the screen goes, and owns what it goes to,
// so that the console always has somewhere to write and main only wires parts
// together.
//
// Drawn: the standard output is a terminal that can draw, and the screen model
// is drawn on it. Streamed: the screen text goes to the standard output as a
// byte stream (and, from its first refused byte, to the standard error), while
// the process's own terminal, if it has one, is cleared and drawn on all the
// same. A terminal that cannot draw (TERM=dumb) gets the stream and nothing is
// drawn. When a terminal cannot be set up after all (a size beyond memory, say),
// the screen is streamed at 80 x 25 and nothing is drawn.
#pragma once

#include <functional>
#include <memory>

#include "output/bytewriter.h"
#include "output/console.h"
#include "output/screen.h"
#include "output/streamsink.h"
#include "output/terminal.h"

namespace brisquen {

/// What the system tells of the terminal. When the standard output is a
/// terminal that can draw, device draws on it and onStandardOutput is true;
/// otherwise device, if any, is the process's own terminal.
struct TerminalAccess {
  std::unique_ptr<TerminalDevice> device;
  bool onStandardOutput = false;
  int width = Screen::standardWidth;
  int height = Screen::standardHeight;
};

/// The standard streams the screen text may go to, and how each must show the
/// bytes a terminal acts on.
struct StandardStreams {
  ByteWriter& out;
  ByteWriter& err;
  ControlBytes outShows = ControlBytes::asTheyAre;
  ControlBytes errShows = ControlBytes::asTheyAre;
};

class ScreenOutput {
 public:
  /// Never throws: whatever openTerminal or the setting up throws leaves the
  /// stream alone.
  ScreenOutput(const std::function<TerminalAccess()>& openTerminal, const StandardStreams& streams);
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  Console& console() { return *console_; }
  bool drawn() const { return stream_ == nullptr; }

 private:
  void streamAlone(const StandardStreams& streams);

  TerminalAccess terminal_;
  std::unique_ptr<StreamSink> stream_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<Console> console_;
};

}  // namespace brisquen
