// FdSink: a buffered byte stream on a file descriptor, for redirected screen
// text. The screen is not a channel: a write that fails (a closed pipe, a
// closed standard output) is dropped and the run goes on.
#pragma once

#include <string>

#include "output/console.h"

namespace brisquen {

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { flush(); }
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  int fd_;
  bool broken_ = false;
  std::string pending_;
};

}  // namespace brisquen
