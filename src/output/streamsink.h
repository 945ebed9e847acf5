// StreamSink: the screen text as a buffered byte stream, for a redirected
// standard output. The screen is not a channel: a failed write never stops the
// run. So that no failure report is lost with it, once the stream refuses a
// write, what it refused and all that follows goes to the fallback stream (the
// standard error) instead; when that refuses too, nothing more is tried.
//
// A stream that ends on a terminal (TERM=dumb, or a standard error left on
// the terminal) shows each byte a terminal would act on, other than CR and LF,
// as the display shows it: as its glyph. Nothing a caller named himself can
// move the cursor, clear the screen or retitle the window. A file or a pipe
// gets the bytes as they are.
#pragma once

#include <array>
#include <string>

#include "output/bytewriter.h"
#include "output/console.h"

namespace brisquen {

/// How a stream shows the bytes a terminal acts on (0 to 31 but CR and LF,
/// 127, 128 to 159).
enum class ControlBytes { asTheyAre, utf8Glyphs, asciiGlyphs };

class StreamSink : public ByteSink {
 public:
  explicit StreamSink(ByteWriter& stream, ByteWriter* fallback = nullptr,
                      ControlBytes streamShows = ControlBytes::asTheyAre,
                      ControlBytes fallbackShows = ControlBytes::asTheyAre);
  ~StreamSink() override { flush(); }
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  /// Hands bytes to the stream as it shows them; how many of them it took.
  std::size_t put(std::string_view bytes);

  ByteWriter* stream_;
  ByteWriter* fallback_;
  ControlBytes shows_;
  ControlBytes fallbackShows_;
  std::array<char, 8192> pending_;  // what waits to go out, up to next(): written out whenever it is full
};

}  // namespace brisquen
