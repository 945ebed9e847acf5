// RunError: the one way an operation says it could not complete.
//
// Every operation of the text, channel and console layers either does its work
// or throws a RunError carrying a failure code from 1 to 255. Only the failure
// trap (output/failuretrap.h) catches it.
#pragma once

#include <stdexcept>

namespace brisquen {

class RunError : public std::exception {
 public:
  explicit RunError(int code) noexcept : code_(code) {}
  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return "brisquen run error"; }

 private:
  int code_;
};

}  // namespace brisquen
