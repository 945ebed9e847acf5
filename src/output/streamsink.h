// StreamSink: the screen text as a buffered byte stream, for a redirected
// standard output. The screen is not a channel: a failed write never stops the
// run. So that no failure report is lost with it, once the stream refuses a
// write, what it refused and all that follows goes to the fallback stream (the
// standard error) instead; when that refuses too, nothing more is tried.
#pragma once

#include <string>

#include "output/bytewriter.h"
#include "output/console.h"

namespace brisquen {

class StreamSink : public ByteSink {
 public:
  explicit StreamSink(ByteWriter& stream, ByteWriter* fallback = nullptr) : stream_(&stream), fallback_(fallback) {}
  ~StreamSink() override { flush(); }
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  ByteWriter* stream_;
  ByteWriter* fallback_;
  std::string pending_;
};

}  // namespace brisquen
