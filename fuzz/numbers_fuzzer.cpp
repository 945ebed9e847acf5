// Fuzzes the number conversions: textToNumber of any bytes, numberToText of any
// single-precision number, and the round trips between them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prim/numbers.h"
#include "prim/runerror.h"

namespace {

void fail(const char* what, int line) {
  std::fprintf(stderr, "broken: %s (line %d)\n", what, line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(#ok, __LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 32767));
  try {
    const double v = brisquen::textToNumber(brisquen::TextValue(bytes));
    check(std::isfinite(v));
  } catch (const brisquen::RunError& e) {
    check(e.code() == 6 || e.code() == 13);
  }

  if (size < 4) return 0;
  float x;
  std::memcpy(&x, data, 4);
  if (!std::isfinite(x)) return 0;
  const brisquen::TextValue text = brisquen::numberToText(x);
  check(text.size() >= 2 && text.size() <= 13);
  check(text[0] == (std::signbit(x) && x != 0 ? '-' : ' '));
  // Seven significant digits come back within their rounding, plus a float's spacing.
  const float back = brisquen::toSingle(brisquen::textToNumber(text));
  const double spacing = std::fabs(static_cast<double>(std::nextafter(x, INFINITY)) - x);
  check(std::fabs(static_cast<double>(back) - x) <= 5e-7 * std::fabs(x) + spacing);
  // A whole 16-bit number comes back exactly.
  const float whole = std::nearbyint(std::fmod(x, 32768.0f));
  check(brisquen::toSingle(brisquen::textToNumber(brisquen::numberToText(whole))) == whole);
  return 0;
}
