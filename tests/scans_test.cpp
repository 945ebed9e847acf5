#include "prim/scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "prim/text.h"

namespace brisquen {
namespace {

using scans::ByteScan;
using scans::WordScan;
#if BRISQUEN_BYTE_CHUNKS
using scans::ChunkScan;
#endif

TEST(FindText, FindsLeftmostByteExactOccurrence) {
  EXPECT_EQ(findText("X-Y-Z", "-"), 2);
  EXPECT_EQ(findText("xyz", "Y"), 0);
  EXPECT_EQ(findText("", "A"), 0);
  EXPECT_EQ(findText("", ""), 0);
  EXPECT_EQ(findText("XYZ", ""), 1);
  EXPECT_EQ(findText("off at", "f at"), 3);
  EXPECT_EQ(findText("AB", "ABC"), 0);
  EXPECT_EQ(findText(TextValue(std::string("a\0b", 3)), TextValue(std::string("\0b", 2))), 2);
}

// Every scan of every build, against the plain search of the standard library:
// every length from none to past four chunks, the match at every place, near
// and across the edges of the groups a scan looks at. Each text is a view into
// a longer string whose bytes just before and just after it would match, so a
// scan that looks outside its text gives a wrong answer.
template <typename Scan>
class Scans : public testing::Test {};

#if BRISQUEN_BYTE_CHUNKS
using Implementations = testing::Types<ByteScan, WordScan, ChunkScan>;
#else
using Implementations = testing::Types<ByteScan, WordScan>;
#endif

struct ScanNames {
  template <typename Scan>
  static std::string GetName(int) {
    if (std::is_same_v<Scan, ByteScan>) return "ByteScan";
    if (std::is_same_v<Scan, WordScan>) return "WordScan";
    return "ChunkScan";
  }
};
TYPED_TEST_SUITE(Scans, Implementations, ScanNames);

constexpr std::size_t longest = 70;

// A text with bait before and after it, in one string.
class Framed {
 public:
  Framed(const std::string& before, const std::string& text, const std::string& after)
      : whole_(before + text + after), text_(std::string_view(whole_).substr(before.size(), text.size())) {}
  std::string_view text() const { return text_; }

 private:
  std::string whole_;
  std::string_view text_;
};

int plainFind(std::string_view t, std::string_view pattern) {
  if (t.empty()) return 0;
  const auto at = t.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

TYPED_TEST(Scans, FindTextAgreesWithThePlainSearch) {
  const std::string patterns[] = {"",
                                  "-",
                                  "f at",
                                  "CALLER #",
                                  "aud.",
                                  "---",
                                  std::string("\0b", 2),
                                  std::string(1, '\0'),
                                  "\x80\xff",
                                  "\xff",
                                  "xx",
                                  "abcdefghijklmnopqrstu"};
  for (const std::string& pattern : patterns) {
    for (std::size_t length = 0; length <= longest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::size_t m = pattern.size();
        std::string t(length, '.');
        // Near misses before the match: the first and the last byte of the
        // pattern alone, and the whole pattern but its last byte.
        if (m > 1 && at >= m + 1) {
          t[at - m - 1] = pattern.front();
          t[at - 2] = pattern.back();
        }
        if (m > 1 && at >= 2 * m + 2) {
          t.replace(at - 2 * m - 2, m, pattern);
          t[at - m - 3] = static_cast<char>(pattern.back() ^ 1);
        }
        // The match at at, as much of it as fits; a second one at the end.
        const std::size_t fits = std::min(m, length - at);
        t.replace(at, fits, pattern, 0, fits);
        if (length >= at + 2 * m) t.replace(length - m, m, pattern);
        // After the text, the rest of a match cut at its end, then a whole one.
        const Framed framed(pattern, t, pattern.substr(fits) + pattern);
        const std::string_view text = framed.text();
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " pattern " << pattern);
        ASSERT_EQ(scans::findWith<TypeParam>(text, pattern), plainFind(text, pattern));
      }
    }
  }
}

template <typename Scan, char... Set>
std::size_t firstOfWith(std::string_view s) {
  return Scan::template firstOf<Set...>(s);
}

struct SetCase {
  std::string set;
  std::size_t (*scan)(std::string_view);
};

template <typename Scan>
std::vector<SetCase> setCases() {
  return {
      {std::string("\r\n\0\x1a", 4), firstOfWith<Scan, '\r', '\n', '\0', '\x1a'>},
      {std::string("\r\n\0", 3), firstOfWith<Scan, '\r', '\n', '\0'>},
      {std::string(1, '\0'), firstOfWith<Scan, '\0'>},
      {"ab", firstOfWith<Scan, 'a', 'b'>},
      {"\x7f", firstOfWith<Scan, '\x7f'>},  // the highest set a single test below it can take
      {"\x80", firstOfWith<Scan, '\x80'>},
      {"\xff", firstOfWith<Scan, '\xff'>},
      {"\x80z", firstOfWith<Scan, '\x80', 'z'>},
      {std::string("\x81\0\xfe\r", 4), firstOfWith<Scan, '\x81', '\0', '\xfe', '\r'>},
  };
}

TYPED_TEST(Scans, FirstOfAgreesWithThePlainSearch) {
  // Runs of bytes below, between and above those of the set.
  const std::string fills = "\x01\t\x0e\x1bz\x7e\x80\x82\xc0\xff";
  for (const SetCase& c : setCases<TypeParam>()) {
    const auto highest = static_cast<unsigned char>(*std::max_element(c.set.begin(), c.set.end(), [](char a, char b) {
      return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    }));
    for (const char fill : fills) {
      if (c.set.find(fill) != std::string::npos) continue;
      for (std::size_t length = 0; length <= longest; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          std::string s(length, fill);
          // Before the match, a byte just above the set's highest after one
          // below it: a word test that lets a borrow run on marks both.
          const char above = static_cast<char>(highest + 1);
          if (at >= 2 && highest < 0xff && c.set.find(above) == std::string::npos) {
            s[at - 2] = '\x01';
            s[at - 1] = above;
          }
          if (at < length) s[at] = c.set.back();
          if (at + 1 < length) s[at + 1] = c.set.front();
          // After the text, a byte not in the set, so that a set byte read
          // past the end is not taken for the end itself.
          const Framed framed(c.set, s, std::string(1, fill) + c.set);
          const std::string_view text = framed.text();
          const auto expected = text.find_first_of(c.set);
          SCOPED_TRACE(testing::Message() << "set " << testing::PrintToString(c.set) << " length " << length << " at "
                                          << at << " fill " << int{static_cast<unsigned char>(fill)});
          ASSERT_EQ(c.scan(text), expected == std::string_view::npos ? text.size() : expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brisquen
