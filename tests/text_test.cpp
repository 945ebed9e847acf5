/*
 * Checks the text values and the functions that cut, join, compare and round, mostly by edge
 * cases. A failure is compared as a number: failureOf runs a callable and gives the code, here 5
 * for a bad argument or a text over 32767 bytes and 6 for a number outside 16 bits. Positions in a
 * text count from 1. The first tests look at results; the later ones look at storage, where a
 * target may also be a source and must keep its old bytes if the operation fails. Each test builds
 * its own values, so their order does not matter.
 */
#include "prim/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "prim/runerror.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::failureOf;

// One row of the table. The cut is held as a callable so that a failing one throws inside the
// loop, where failureOf can catch it, and not while the table is built.
struct CutCase {
  const char* what;
  std::function<TextValue()> cut;
  std::optional<std::string> expected;  // nothing: the cut fails with 5
};

TEST(TextOperations, CutsAtTheirEdges) {
  const TextValue xyz("XYZ"), letters("ABCDEFGHIJKL"), empty;
  // The lambdas refer to the texts above, so the table must not outlive them. Worked rows: the
  // right 10 of 12 letters drop A and B; the middle from 3 of XYZ has one byte left, so asking for
  // 5 gives Z. A start past the end gives an empty text, but a negative length fails even then.
  const CutCase cases[] = {
      {"left beyond the end", [&] { return leftPart(xyz, 5); }, "XYZ"},
      {"left of nothing", [&] { return leftPart(xyz, 0); }, ""},
      {"left negative", [&] { return leftPart(xyz, -1); }, std::nullopt},
      {"right inside", [&] { return rightPart(letters, 10); }, "CDEFGHIJKL"},
      {"right beyond", [&] { return rightPart(xyz, 10); }, "XYZ"},
      {"right of empty", [&] { return rightPart(empty, 4); }, ""},
      {"right negative", [&] { return rightPart(xyz, -1); }, std::nullopt},
      {"middle to the end", [&] { return middlePart(xyz, 3, 5); }, "Z"},
      {"middle past the end", [&] { return middlePart(xyz, 4, 5); }, ""},
      {"middle start 0", [&] { return middlePart(xyz, 0, 5); }, std::nullopt},
      {"middle start -2", [&] { return middlePart(xyz, -2, 8); }, std::nullopt},
      {"middle of length 0", [&] { return middlePart(xyz, 2, 0); }, ""},
      {"middle negative length", [&] { return middlePart(xyz, 99, -1); }, std::nullopt},
      {"middle of empty", [&] { return middlePart(empty, 3, 20); }, ""},
      {"middle from 1 is left", [&] { return middlePart(letters, 1, 4); }, "ABCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An expected "" still counts as a value here, so an empty result and a failure stay distinct.
    if (c.expected) {
      EXPECT_EQ(c.cut().str(), *c.expected);
    } else {
      EXPECT_EQ(failureOf([&] { c.cut(); }), 5);
    }
  }
}

TEST(TextOperations, ComparesBytesExactly) {
  EXPECT_FALSE(textEquals("YES", "yes"));
  EXPECT_FALSE(textEquals("YES", "YES "));
  EXPECT_TRUE(textEquals("", ""));
  EXPECT_TRUE(textEquals("YES", "YES"));
}

TEST(TextOperations, JoinsUpTo32767Bytes) {
  // 32766 + 1 bytes just fit; one more byte is refused, by a join and by the constructor alike.
  const TextValue almost(std::string(32766, 'a'));
  EXPECT_EQ(textLength(joinText(almost, "b")), 32767);
  EXPECT_EQ(failureOf([&] { joinText(joinText(almost, "b"), "c"); }), 5);
  EXPECT_EQ(failureOf([] { TextValue(std::string(32768, 'x')); }), 5);
  EXPECT_EQ(joinText("", "").str(), "");
}

TEST(TextOperations, CharFromCodeTakesBytesOnly) {
  // Built by count, since the literal "\0" would read as an empty C string.
  EXPECT_EQ(charFromCode(0).str(), std::string(1, '\0'));
  EXPECT_EQ(charFromCode(255).str(), "\xff");
  // Codes outside 0 to 255 fail; 256 does not wrap to 0, nor -1 to 255.
  EXPECT_EQ(failureOf([] { charFromCode(256); }), 5);
  EXPECT_EQ(failureOf([] { charFromCode(-1); }), 5);
}

TEST(TextOperations, RoundsToInt16TiesToEven) {
  EXPECT_EQ(roundToInt16(2.5f), 2);
  EXPECT_EQ(roundToInt16(3.5f), 4);
  EXPECT_EQ(roundToInt16(-2.5f), -2);
  EXPECT_EQ(roundToInt16(-32768.0f), -32768);
  EXPECT_EQ(roundToInt16(32767.4f), 32767);
  // The tie goes to the even 32768, which is one too many, while 32767.4 above still rounds down
  // into range.
  EXPECT_EQ(failureOf([] { roundToInt16(32767.5f); }), 6);
  EXPECT_EQ(failureOf([] { roundToInt16(-32768.6f); }), 6);
  EXPECT_EQ(failureOf([] { roundToInt16(1e30f); }), 6);
  EXPECT_EQ(roundToInt16(-32768.5f), -32768);  // a tie at the edge goes to the even end
  EXPECT_EQ(roundToInt16(-0.5f), 0);
  // The largest float below one half: adding 0.5 in float and truncating would give 1.
  EXPECT_EQ(roundToInt16(0.49999997f), 0);
  EXPECT_EQ(failureOf([] { roundToInt16(std::numeric_limits<float>::quiet_NaN()); }), 6);
  EXPECT_EQ(failureOf([] { roundToInt16(-std::numeric_limits<float>::infinity()); }), 6);
}

TEST(TextOperations, AFailedCutLeavesItsTargetAlone) {
  TextValue target("previous");
  try {
    // The right side throws before the assignment starts.
    target = middlePart("anything", -2, 8);
  } catch (const RunError&) {
  }
  EXPECT_EQ(target.str(), "previous");
}

// Texts short enough to live in the value itself and longer ones on the heap,
// each way round: every copy, move and reuse of room keeps the bytes whole.
TEST(TextOperations, CopiesMovesAndReuseKeepEveryByteAtEveryLength) {
  // Steps of 7 repeat only after 256 bytes, so a shifted or lost byte shows; the two seeds keep
  // the texts apart.
  const auto bytesOf = [](std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>(seed + k * 7);  // byte 0 included
    return s;
  };
  // Lengths around 8, 16, 24 and 32, plus the maximum. Every ordered pair runs, so a target both
  // grows and shrinks.
  const std::size_t lengths[] = {0, 1, 3, 7, 8, 15, 16, 17, 23, 24, 25, 31, 32, 33, 100, 32767};
  for (const std::size_t m : lengths) {
    for (const std::size_t n : lengths) {
      SCOPED_TRACE(testing::Message() << m << " then " << n);
      const std::string one = bytesOf(m, 'a'), two = bytesOf(n, 'A');
      TextValue a(one), b(two);
      TextValue copy(a);
      a.assign(two);  // into the room a has, or new room
      EXPECT_EQ(a.str(), two);
      EXPECT_EQ(copy.str(), one);
      TextValue moved(std::move(copy));
      EXPECT_EQ(moved.str(), one);
      EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
      moved = std::move(b);
      EXPECT_EQ(moved.str(), two);
      std::swap(a, moved);
      EXPECT_EQ(a.str(), two);
      moved = a;
      EXPECT_EQ(moved.str(), two);
      std::string now = two;
      if (n + m <= TextValue::maxLength) {
        joinInto(moved, moved, one);  // itself as a part
        now += one;
        EXPECT_EQ(moved.str(), now);
        // Strictly less, because the separator takes one byte more.
        if (n + m < TextValue::maxLength) {
          EXPECT_EQ(joinTexts(one, "|", two).str(), one + "|" + two);
        }
      }
      // The source lies inside the target. With m and n both 1, the joined text has two bytes and
      // position 2 gives the second. The size test below keeps substr(1) from throwing on an empty
      // string.
      moved.assign(middleView(moved, 2, static_cast<int>(m)));  // a part of itself
      EXPECT_EQ(moved.str(), now.size() > 1 ? now.substr(1, m) : "");
    }
  }
}

TEST(TextOperations, CopiesAreIndependent) {
  TextValue a("one");
  TextValue b = a;
  a = "two";
  EXPECT_EQ(b.str(), "one");
  assignText(b, a);
  EXPECT_EQ(b.str(), "two");
}

TEST(TextOperations, IntoATextThatKeepsItsRoom) {
  TextValue t("a text long enough to live outside the string's own buffer");
  t.assign(middleView(t, 3, 4));  // a part of itself
  EXPECT_EQ(t.str(), "text");
  TextValue j("x");
  joinInto(j, "abc", "def");
  EXPECT_EQ(j.str(), "abcdef");
  joinInto(j, j, "!");  // itself as one part
  EXPECT_EQ(j.str(), "abcdef!");
  // The total of 32768 must be refused before any byte of j changes, as the next check shows.
  EXPECT_EQ(failureOf([&] { joinInto(j, std::string(32767, 'a'), "b"); }), 5);
  EXPECT_EQ(j.str(), "abcdef!");
  EXPECT_EQ(failureOf([&] { t.assign(std::string(32768, 'a')); }), 5);
  EXPECT_EQ(t.str(), "text");
  EXPECT_EQ(failureOf([&] { leftView("abc", -1); }), 5);
  EXPECT_EQ(failureOf([&] { middleView("abc", 0, 1); }), 5);
  EXPECT_EQ(middleView("abc", 5, 1), "");
}

}  // namespace
}  // namespace brisquen
