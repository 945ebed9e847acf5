/*
 * Shows a failure's code as one console line; if the showing itself fails, throws FatalStop with
 * the new code first and the code being reported second.
 */
#include "driver/failuretrap.h"

#include <string>

namespace brisquen {

void FailureTrap::report(int code) {
  failureCode_ = code;
  trapBusy_ = true;
  try {
    console_.print(TextValue("error "));
    console_.printLine(TextValue(" " + std::to_string(code) + " "));
  } catch (const RunError& e) {
    throw FatalStop{e.code(), code};
  } catch (const std::bad_alloc&) {
    throw FatalStop{14, code};
  }
  failureCode_ = 0;
  trapBusy_ = false;
}

}  // namespace brisquen
