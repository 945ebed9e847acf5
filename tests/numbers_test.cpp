/*
 * Pins down how numbers are read from text, narrowed to single precision and written back as text,
 * mostly through tables of inputs and expected results. Failures surface as RunError, whose code
 * the reading table compares. One test chains the three conversions in a round trip, another
 * compares exactDigits with the standard library, and the last one checks the whole-number
 * functions at ties and at the limits of a double's precision.
 */
#include "prim/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "prim/runerror.h"

namespace brisquen {
namespace {

struct Reading {
  std::string text;
  // Not compared when failure is set, since the read throws first.
  double value;
  int failure;  // 0 when the text reads
};

TEST(TextToNumber, ReadsCountTexts) {
  // White space inside a number is skipped, so "1 5" is 15. Hexadecimal texts up to &HFFFF wrap as
  // 16-bit values (65535 - 65536 = -1), longer ones as 32-bit values. A final % or & limits the
  // number to the 16-bit or 32-bit signed range and refuses a fraction with failure 13; 1E2% fails
  // too, although 100 would fit. Without such a mark, a number too large for a double fails with
  // 6.
  const Reading cases[] = {
      {"15", 15, 0},
      {"15.5", 15.5, 0},
      {"", 0, 0},
      {"-3", -3, 0},
      {"ten", 0, 0},
      {"12 callers", 12, 0},
      {"1 5", 15, 0},
      {" \t\n7", 7, 0},
      {"\r\n 1\r2", 12, 0},
      {"+4", 4, 0},
      {".", 0, 0},
      {"1.2.3", 1.2, 0},
      {"&H10", 16, 0},
      {"&h1f", 31, 0},
      {"&HFFFF", -1, 0},
      {"&H8000", -32768, 0},
      {"&H10000", 65536, 0},
      {"&HFFFFFFFF", -1, 0},
      {"&O17", 15, 0},
      {"&17", 15, 0},
      {"&9", 0, 0},
      {"1E8", 1e8, 0},
      {"2d3", 2000, 0},
      {"5e-1", 0.5, 0},
      {"0.5", 0.5, 0},
      {"1E", 1, 0},
      {"1.5%", 0, 13},
      {"15%", 15, 0},
      {"40000%", 0, 13},
      {"-32768%", -32768, 0},
      {"1E2%", 0, 13},
      {"70000&", 70000, 0},
      {"3000000000&", 0, 13},
      {"2.5&", 0, 13},
      {"2.5!", 2.5, 0},
      {"2.5#", 2.5, 0},
      {"1E39", 1e39, 0},  // a double; too large only for single precision
      {"1E400", 0, 6},
      {"1E400%", 0, 13},  // the type mark is judged before the range
      {"-8950790409 2.7217e+671&", 0, 13},
      {"1E400!", 0, 6},
      {"1E309", 0, 6},
      {"1E309&", 0, 13},
      {"1E-400", 0, 0},
      {"123456789012345678999", 123456789012345678000.0, 0},
      {"0.000000000000000000001234", 1.234e-21, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    try {
      const double v = textToNumber(TextValue(c.text));
      // Reached only when nothing was thrown, so an expected failure that does not come shows up
      // here; an unexpected one shows up in the comparison of codes below.
      EXPECT_EQ(c.failure, 0);
      EXPECT_DOUBLE_EQ(v, c.value);
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), c.failure);
    }
  }
}

TEST(TextToNumber, LooksAtTheFirst255BytesOnly) {
  EXPECT_EQ(textToNumber(TextValue(std::string(254, ' ') + "7")), 7);
  EXPECT_EQ(textToNumber(TextValue(std::string(255, ' ') + "7")), 0);
}

TEST(TextToNumber, UsesEighteenSignificantDigitsCorrectlyRounded) {
  // 19 digits: the 19th must not take part in the rounding.
  EXPECT_EQ(textToNumber("1000000000000000000.9"), 1e18);
  EXPECT_EQ(textToNumber("0.1"), 0.1);
  // This is 2^53 + 1, halfway between two doubles; the tie goes to the even one, 2^53.
  EXPECT_EQ(textToNumber("9007199254740993"), 9007199254740992.0);
}

TEST(ToSingle, RoundsAndOverflows) {
  EXPECT_EQ(toSingle(0.1), 0.1f);
  // Above the largest single but below the midpoint to the next step, so it still rounds down to
  // the largest single.
  EXPECT_EQ(toSingle(3.40282356e38), std::numeric_limits<float>::max());
  EXPECT_THROW(toSingle(3.4028235677973366e38), RunError);  // the midpoint rounds to infinity
  EXPECT_THROW(toSingle(1e39), RunError);
  EXPECT_THROW(toSingle(-3.4028236e38), RunError);
  // Less than half the smallest single: underflow gives zero and is no failure.
  EXPECT_EQ(toSingle(1e-50), 0.0f);
}

TEST(NumberToText, WritesSevenSignificantDigits) {
  // A number that is not negative gets a blank in place of the sign, and no zero stands before the
  // point. Fixed form holds as long as seven digits suffice: .0000001 has seven decimals, while
  // 0.00000015 would need eight and becomes 1.5E-07.
  const std::pair<float, const char*> cases[] = {
      {15, " 15"},
      {15.5f, " 15.5"},
      {0, " 0"},
      {-0.0f, " 0"},
      {-3, "-3"},
      {0.5f, " .5"},
      {1000000, " 1000000"},
      {10000000, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {1500, " 1500"},
      {0.05f, " .05"},
      {1e8f, " 1E+08"},
      {9999999.0f, " 9999999"},
      {0.0099999996f, " .01"},   // 9999999 and 7: the carry runs through every digit
      {1234568.5f, " 1234569"},  // the eighth digit 5 rounds up, not to even
      {1234567.5f, " 1234568"},
      {2.5f, " 2.5"},
      {-1.0e-10f, "-1E-10"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {123.456f, " 123.456"},
      {0.1f, " .1"},
  };
  for (const auto& [x, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(numberToText(x).str(), text);
  }
}

TEST(NumberToText, ReadsBackToTheSameSingle) {
  // Seven digits do not identify every single, which can take nine, so this holds for chosen
  // values and not for arbitrary ones.
  for (const float x : {1.0f, 3.14159f, 1e-20f, 7777777.0f, 0.000123f, 65504.0f}) {
    EXPECT_EQ(toSingle(textToNumber(numberToText(x))), x) << numberToText(x).str();
  }
}

TEST(Numbers, ExactDigitsOfFloats) {
  // Against the standard library's exact conversion, on random bit patterns and the edges.
  std::mt19937 random(42);
  std::vector<float> xs = {std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           1.0f,
                           0.1f,
                           16777217.0f,
                           1234567.5f};
  while (xs.size() < 20000) {
    // The mask clears the sign bit, so the random patterns are positive; infinities, NaNs and zero
    // are dropped on the next line.
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7FFFFFFFu);
    if (std::isfinite(x) && x != 0) xs.push_back(x);
  }
  for (const float x : xs) {
    int power = 0;
    std::string digits = exactDigits(x, power);
    char buf[200];
    // No single has more than 112 significant digits, so 150 decimals give the exact value, padded
    // with zeros.
    const auto end =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::scientific, 150).ptr;
    const std::string sci(buf, end);
    std::string expected = sci.substr(0, 1) + sci.substr(2, sci.find('e') - 2);
    // The expected text has 151 digits once the point is taken out; padding makes trailing zeros
    // irrelevant to the comparison.
    digits.resize(expected.size(), '0');
    ASSERT_EQ(digits, expected) << x;
    ASSERT_EQ(power, std::stoi(sci.substr(sci.find('e') + 1))) << x;
  }
}

TEST(Numbers, WholeNumbersWithoutTheMathsLibrary) {
  struct Case {
    double x, nearest, below, part;
  };
  // nearest sends ties to the even number, below rounds towards minus infinity and part towards
  // zero. 0.49999999999999994 catches an implementation that adds 0.5 first, as that sum rounds to
  // 1. Just below 2^52 doubles are 0.5 apart, so 2^52 - 0.5 is a tie between an odd number and
  // 2^52.
  const Case cases[] = {
      {2.5, 2, 2, 2},
      {3.5, 4, 3, 3},
      {-2.5, -2, -3, -2},
      {-3.5, -4, -4, -3},
      {0.49999999999999994, 0, 0, 0},
      {-0.5, 0, -1, 0},
      {7, 7, 7, 7},
      {-7.25, -7, -8, -7},
      {1e20, 1e20, 1e20, 1e20},
      {0x1p52 - 0.5, 0x1p52, 0x1p52 - 1, 0x1p52 - 1},
      {-0x1p52 + 0.5, -0x1p52, -0x1p52, -0x1p52 + 1},
      {0x1p51 + 0.5, 0x1p51, 0x1p51, 0x1p51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(nearestWhole(c.x), c.nearest);
    EXPECT_EQ(wholeBelow(c.x), c.below);
    EXPECT_EQ(wholePart(c.x), c.part);
  }
  EXPECT_TRUE(std::isnan(nearestWhole(std::nan(""))));
  // The table cannot see this, because -0.0 compares equal to 0; the sign bit has to be read.
  EXPECT_FALSE(std::signbit(nearestWhole(-0.25)));  // a whole zero has no sign
  EXPECT_FALSE(std::signbit(nearestWhole(-0.0)));
}

}  // namespace
}  // namespace brisquen
