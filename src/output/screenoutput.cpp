/*
 * Builds sink, display and console in that order, since the console keeps bare pointers to the
 * other two; a throw on the way leaves a stream-only console.
 */
#include "output/screenoutput.h"

namespace brisquen {

ScreenOutput::ScreenOutput(const std::function<TerminalAccess()>& openTerminal, const StandardStreams& streams) {
  try {
    terminal_ = openTerminal();
    if (!terminal_.onStandardOutput) {
      stream_ = std::make_unique<StreamSink>(streams.out, &streams.err, streams.outShows, streams.errShows);
    }
    if (terminal_.device) display_ = std::make_unique<TerminalDisplay>(*terminal_.device);
    console_ = std::make_unique<Console>(terminal_.width, terminal_.height, display_.get(), stream_.get());
  } catch (...) {
    streamAlone(streams);
  }
}

void ScreenOutput::streamAlone(const StandardStreams& streams) {
  // Console before display, which it refers to.
  console_.reset();
  display_.reset();
  if (terminal_.onStandardOutput) stream_.reset();
  // A sink made before the throw is kept; none exists when, say, openTerminal itself failed.
  if (!stream_) stream_ = std::make_unique<StreamSink>(streams.out, &streams.err, streams.outShows, streams.errShows);
  console_ = std::make_unique<Console>(Screen::standardWidth, Screen::standardHeight, nullptr, stream_.get());
}

}  // namespace brisquen
