#include "output/failuretrap.h"

#include <string>

namespace brisquen {

void FailureTrap::report(int code) {
  try {
    console_.print("error ");
    std::string number(1, ' ');
    number += std::to_string(code);
    number += ' ';
    console_.printLine(number);
  } catch (const RunError& e) {
    throw FatalStop{e.code(), code};
  } catch (const std::bad_alloc&) {
    throw FatalStop{failure::outOfStringSpace, code};
  }
  try {
    reported_.push_back(code);
  } catch (const std::bad_alloc&) {
    // The report is on the screen; only its record is lost.
  }
}

}  // namespace brisquen
