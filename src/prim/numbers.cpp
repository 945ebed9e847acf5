#include "prim/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "prim/runerror.h"

namespace brisquen {

namespace {

constexpr int overflow = 6;
constexpr int typeMismatch = 13;
constexpr std::size_t bytesLookedAt = 255;
constexpr int significantDigits = 18;

bool isDecimalBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Checks the byte right after a number against its type mark.
void checkTypeMark(std::string_view s, std::size_t after, bool whole, double value) {
  if (after >= s.size()) return;
  const char mark = s[after];
  if (mark == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) throw RunError(typeMismatch);
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    throw RunError(typeMismatch);
  }
}

double basedNumber(std::string_view s, std::size_t i) {
  // s[i] is '&'.
  ++i;
  unsigned base = 8;
  if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) throw RunError(overflow);  // beyond 32 bits
  }
  double result;
  if (value <= 0xFFFF) {
    result = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  } else if (value <= 0x7FFFFFFF) {
    result = static_cast<double>(value);
  } else {
    result = static_cast<double>(static_cast<std::int64_t>(value) - (std::int64_t{1} << 32));
  }
  checkTypeMark(s, i, true, result);
  return result;
}

}  // namespace

double textToNumber(const TextValue& t) {
  const std::string_view s = t.bytes().substr(0, std::min(t.size(), bytesLookedAt));
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i < s.size() && s[i] == '&') return basedNumber(s, i);

  bool negative = false;
  std::string digits;        // significant digits, no leading zeros
  long long pointShift = 0;  // power of ten to apply to the digit string
  bool anyDigit = false, seenPoint = false, seenExponent = false;
  long long exponent = 0;
  bool exponentNegative = false;
  std::size_t after = i;  // just past the last byte that belongs to the number

  auto skipBlanks = [&] {
    while (i < s.size() && isDecimalBlank(static_cast<unsigned char>(s[i]))) ++i;
  };
  skipBlanks();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    after = ++i;
  }
  for (;; ++i) {
    skipBlanks();
    if (i >= s.size()) break;
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (digits.empty() && c == '0') {
        if (seenPoint) --pointShift;
      } else if (digits.size() < significantDigits) {
        digits.push_back(c);
        if (seenPoint) --pointShift;
      } else if (!seenPoint) {
        ++pointShift;
      }
      after = i + 1;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      after = i + 1;
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    seenExponent = true;
    after = ++i;
    skipBlanks();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      after = ++i;
    }
    for (;; ++i) {
      skipBlanks();
      if (i >= s.size() || s[i] < '0' || s[i] > '9') break;
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      after = i + 1;
    }
  }

  double value = 0.0;
  if (anyDigit && !digits.empty()) {
    const long long power = pointShift + (exponentNegative ? -exponent : exponent);
    // Magnitude is within [10^(m-1), 10^m) where m = digits + power.
    const long long magnitude = static_cast<long long>(digits.size()) + power;
    if (magnitude > 400) throw RunError(overflow);
    if (magnitude >= -400) {
      std::string text = digits + "e" + std::to_string(power);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      (void)end;
      if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0) throw RunError(overflow);
        value = 0.0;  // too small for a double
      }
      if (std::isinf(value)) throw RunError(overflow);
    }
  }
  if (negative) value = -value;
  checkTypeMark(s, after, !seenPoint && !seenExponent && value == std::trunc(value), value);
  return value;
}

SingleNumber toSingle(double x) {
  // The smallest magnitude that rounds to infinity: FLT_MAX plus half its ulp.
  constexpr double overflowEdge = 0x1.ffffffp+127;
  if (std::fabs(x) >= overflowEdge) throw RunError(overflow);
  return static_cast<SingleNumber>(x);
}

TextValue numberToText(SingleNumber x) {
  std::string out(1, std::signbit(x) && x != 0.0f ? '-' : ' ');
  const double magnitude = std::fabs(static_cast<double>(x));
  std::string digits = "0";
  int e = 0;  // power of ten of the last digit kept
  if (magnitude != 0.0) {
    // Exact decimal digits of the value: a float needs at most 112 of them.
    char buf[200];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 150);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = sci.find('e');
    std::string all;
    for (std::size_t k = 0; k < ePos; ++k) {
      if (sci[k] != '.') all.push_back(sci[k]);
    }
    int firstPower = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), firstPower);
    digits = all.substr(0, 7);
    if (all[7] >= '5') {
      int k = 6;
      while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
      if (k < 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++firstPower;
      } else {
        ++digits[static_cast<std::size_t>(k)];
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    e = firstPower - static_cast<int>(digits.size()) + 1;
  }
  const int n = static_cast<int>(digits.size());
  if (std::abs(e) <= 7 && n + e <= 7) {
    if (e >= 0) {
      out += digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (-n < e) {
      out += digits.substr(0, static_cast<std::size_t>(n + e)) + "." + digits.substr(static_cast<std::size_t>(n + e));
    } else {
      out += "." + std::string(static_cast<std::size_t>(-(n + e)), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    const int power = e + n - 1;
    out += power < 0 ? "E-" : "E+";
    const int absPower = std::abs(power);
    if (absPower < 10) out += '0';
    out += std::to_string(absPower);
  }
  return TextValue(out);
}

}  // namespace brisquen
