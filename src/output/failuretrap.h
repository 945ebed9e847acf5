// FailureTrap: runs each step of the program and turns a failure into one line.
//
// A step is one call of step(): when it throws RunError, the rest of the step
// is abandoned, "error " and the code's number text (' 53 ') are shown at the
// cursor with a line end, and the caller goes on with its next step. A failure
// while the trap is showing its own report cannot be reported: it is the fatal
// stop, thrown as FatalStop for the main sequence to end the run with.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "output/console.h"
#include "prim/failurecodes.h"
#include "prim/runerror.h"

namespace brisquen {

/// The run cannot go on: a failure struck while a failure was being reported.
struct FatalStop {
  int code;       // the failure that could not be reported
  int reporting;  // the failure whose report it struck
};

class FailureTrap {
 public:
  explicit FailureTrap(Console& console) : console_(console) {}

  /// Runs one step; true when it completed, false when it failed and was reported.
  template <typename Step>
  bool step(Step&& action) {
    int code = 0;
    try {
      std::forward<Step>(action)();
      return true;
    } catch (const RunError& e) {
      code = e.code();
    } catch (const std::bad_alloc&) {
      code = failure::outOfStringSpace;  // storage ran out outside a text operation
    }
    report(code);
    return false;
  }
  /// Every code reported so far, in order.
  const std::vector<int>& reported() const { return reported_; }

 private:
  void report(int code);

  Console& console_;
  std::vector<int> reported_;
};

}  // namespace brisquen
