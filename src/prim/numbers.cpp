#include "prim/numbers.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prim/buildconfig.h"
#include "prim/failurecodes.h"
#include "prim/runerror.h"

namespace brisquen {

namespace {

using namespace failure;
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

// A decimal number as its text gives it, scanned part by part: the sign, the
// digits with their point, the exponent. Each scanner moves i on, and after to
// just past the last byte that belongs to the number.
struct DecimalScan {
  std::string_view s;
  std::size_t i = 0;
  std::size_t after = 0;
  bool negative = false;
  std::string digits;        // significant digits, no leading zeros
  long long pointShift = 0;  // power of ten to apply to the digit string
  bool anyDigit = false, seenPoint = false, seenExponent = false;
  long long exponent = 0;
  bool exponentNegative = false;

  void skipBlanks() {
    while (i < s.size() && isDecimalBlank(static_cast<unsigned char>(s[i]))) ++i;
  }

  void sign() {
    skipBlanks();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negative = s[i] == '-';
      after = ++i;
    }
  }

  void digitsAndPoint() {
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
  }

  void exponentPart() {
    if (i >= s.size() || (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd')) return;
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

  /// The magnitude the parts give; beyondRange when no double holds it.
  double magnitude(bool& beyondRange) const {
    beyondRange = false;
    if (!anyDigit || digits.empty()) return 0.0;
    const long long power = pointShift + (exponentNegative ? -exponent : exponent);
    // Magnitude is within [10^(m-1), 10^m) where m = digits + power.
    const long long m = static_cast<long long>(digits.size()) + power;
    if (m > 400) {
      beyondRange = true;
      return 0.0;
    }
    if (m < -400) return 0.0;
    // Digits and an exponent only: no decimal point, so no locale can change it.
    const std::string text = digits + "e" + std::to_string(power);
    const double value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) beyondRange = true;
    return value;
  }
};

}  // namespace

double textToNumber(const TextValue& t) {
  const std::string_view s = t.bytes().substr(0, std::min(t.size(), bytesLookedAt));
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i < s.size() && s[i] == '&') return basedNumber(s, i);

  DecimalScan scan;
  scan.s = s;
  scan.i = scan.after = i;
  scan.sign();
  scan.digitsAndPoint();
  scan.exponentPart();
  bool beyondRange = false;
  double value = scan.magnitude(beyondRange);
  if (scan.negative) value = -value;
  // The type mark is judged first: a number beyond every range fails either mark.
  if (beyondRange) {
    if (scan.after < s.size() && (s[scan.after] == '%' || s[scan.after] == '&')) throw RunError(typeMismatch);
    throw RunError(overflow);
  }
  checkTypeMark(s, scan.after, !scan.seenPoint && !scan.seenExponent && value == wholePart(value), value);
  return value;
}

namespace {

// Every double of a magnitude from 2^52 on is a whole number.
bool mayHaveFraction(double x) { return std::fabs(x) < 0x1p52; }

}  // namespace

double wholePart(double x) {
  if (!mayHaveFraction(x)) return x;
  return static_cast<double>(static_cast<std::int64_t>(x));
}

double wholeBelow(double x) {
  const double whole = wholePart(x);
  return whole > x ? whole - 1.0 : whole;
}

double nearestWhole(double x) {
  if (!mayHaveFraction(x)) return x;
#if BRISQUEN_DOUBLES_EXACT
  // Below 2^52, adding 2^52 leaves no room for a fraction: the sum is rounded
  // to the nearest whole, ties to even, and taking 2^52 away again is exact.
  // (Not where doubles are worked out in wider registers.) A whole zero is +0.
  if (x >= 0) return (x + 0x1p52) - 0x1p52;
  return (x - 0x1p52) + 0x1p52;
#else
  const auto whole = static_cast<std::int64_t>(x);
  const double fraction = x - static_cast<double>(whole);  // exact, below 2^52
  const bool odd = whole % 2 != 0;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) return static_cast<double>(whole + 1);
  if (fraction < -0.5 || (fraction == -0.5 && odd)) return static_cast<double>(whole - 1);
  return static_cast<double>(whole);
#endif
}

// A float is m * 2^e with m below 2^24, so its digits are those of m * 2^e, or
// of m * 5^-e with the point moved -e places: worked out on a digit string,
// least significant first.
std::string exactDigits(float x, int& firstPower) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  std::uint32_t m = bits & 0x7FFFFFu;
  int e = -149;
  if (biased != 0) {
    m |= 0x800000u;
    e = static_cast<int>(biased) - 150;
  }
  std::string digits;  // least significant first, values 0 to 9
  for (; m != 0; m /= 10) digits.push_back(static_cast<char>(m % 10));
  const int factor = e >= 0 ? 2 : 5;
  for (int k = 0; k < (e >= 0 ? e : -e); ++k) {
    int carry = 0;
    for (char& d : digits) {
      const int v = d * factor + carry;
      d = static_cast<char>(v % 10);
      carry = v / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(static_cast<char>(carry % 10));
  }
  firstPower = static_cast<int>(digits.size()) - 1 + (e >= 0 ? 0 : e);
  std::string text(digits.rbegin(), digits.rend());
  for (char& d : text) d = static_cast<char>(d + '0');
  return text;
}

SingleNumber toSingle(double x) {
  // The smallest magnitude that rounds to infinity: FLT_MAX plus half its ulp.
  constexpr double overflowEdge = 0x1.ffffffp+127;
  if (std::fabs(x) >= overflowEdge) throw RunError(overflow);
  return static_cast<SingleNumber>(x);
}

TextValue numberToText(SingleNumber x) {
  std::string out(1, std::signbit(x) && x != 0.0f ? '-' : ' ');
  const float magnitude = std::fabs(x);
  if (magnitude < 1e7f && static_cast<float>(static_cast<std::int32_t>(magnitude)) == magnitude) {
    // A whole number of up to seven digits: shown as it is, without the digit walk.
    out += std::to_string(static_cast<std::int32_t>(magnitude));
    return TextValue(out);
  }
  std::string digits = "0";
  int e = 0;  // power of ten of the last digit kept
  if (magnitude != 0.0f) {
    int firstPower = 0;
    std::string all = exactDigits(magnitude, firstPower);
    if (all.size() < 8) all.resize(8, '0');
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
      out.append(digits, 0, static_cast<std::size_t>(n + e));
      out += '.';
      out.append(digits, static_cast<std::size_t>(n + e));
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-(n + e)), '0');
      out += digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    const int power = e + n - 1;
    out += power < 0 ? "E-" : "E+";
    const int absPower = std::abs(power);
    if (absPower < 10) out += '0';
    out += std::to_string(absPower);
  }
  return TextValue(out);
}

}  // namespace brisquen
