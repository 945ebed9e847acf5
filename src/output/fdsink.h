// FdSink: a buffered byte stream on a file descriptor, for redirected screen
// text. The screen is not a channel: a failed write never stops the run. So
// that no failure report is lost with it, once the stream refuses a write,
// what it refused and all that follows goes to the fallback stream (the
// standard error) instead; when that refuses too, nothing more is tried.
#pragma once

#include <string>

#include "output/console.h"

namespace brisquen {

/// Writes bytes from done on to fd, through short writes and interrupted calls.
/// False when fd refuses; done then says how far it got.
bool writeAll(int fd, std::string_view bytes, std::size_t& done);

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd, int fallbackFd = -1) : fd_(fd), fallbackFd_(fallbackFd) {}
  ~FdSink() override { flush(); }
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  int fd_;
  int fallbackFd_;
  std::string pending_;
};

}  // namespace brisquen
