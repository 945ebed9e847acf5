// Scans: the search for a pattern (findText) and the split of a line at the
// first byte of a small set (firstOf), the loops a run spends most of its time
// in. Each is written three ways, each a type of its own: sixteen bytes at a
// time (ChunkScan, where the compiler has vector types), eight at a time in a
// plain 64-bit word (WordScan, standard C++ only), and one by one (ByteScan).
// A wider scan leaves a text shorter than its group to a narrower one.
// The program's scan is chosen once, at the end; the tests run every one.
//
// No scan reads outside its text: every load of a group of bytes says why it
// stays inside.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "prim/buildconfig.h"
#include "prim/bytechunks.h"

namespace brisquen {

namespace scans {

namespace detail {

/// What findText answers without looking at a byte: 0 for an empty text or a
/// pattern longer than it, 1 for an empty pattern; -1 when it must look.
constexpr int answerUnseen(std::string_view t, std::string_view pattern) {
  if (t.empty()) return 0;
  if (pattern.empty()) return 1;
  if (pattern.size() > t.size()) return 0;
  return -1;
}

/// Whether the m bytes of want stand at at, the first and the last already
/// found to match.
BRISQUEN_INLINE inline bool standsAt(const unsigned char* at, const unsigned char* want, std::size_t m) {
  for (std::size_t k = 1; k + 1 < m; ++k)
    if (at[k] != want[k]) return false;
  return true;
}

template <char... Set>
constexpr unsigned char highestOf = std::max({static_cast<unsigned char>(Set)...});

/// Whether x is one of Set; most bytes lie above the highest, and are turned
/// down by the first test.
template <char... Set>
BRISQUEN_INLINE constexpr bool inSet(unsigned char x) {
  return x <= highestOf<Set...> && ((x == static_cast<unsigned char>(Set)) || ...);
}

inline const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace detail

/// One byte at a time.
struct ByteScan {
  /// findText, for a pattern of 1 to t.size() bytes.
  BRISQUEN_INLINE static int search(std::string_view t, std::string_view pattern) {
    const auto* const bytes = detail::bytesOf(t);
    const auto* const want = detail::bytesOf(pattern);
    const std::size_t m = pattern.size();
    const std::size_t lastStart = t.size() - m;  // the last place the pattern can begin
    for (std::size_t i = 0; i <= lastStart; ++i) {
      if (bytes[i] == want[0] && bytes[i + m - 1] == want[m - 1] && detail::standsAt(bytes + i, want, m)) {
        return static_cast<int>(i) + 1;
      }
    }
    return 0;
  }

  template <char... Set>
  BRISQUEN_INLINE static std::size_t firstOf(std::string_view s) {
    const auto* const bytes = detail::bytesOf(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (detail::inSet<Set...>(bytes[i])) return i;
    }
    return s.size();
  }
};

/// Eight bytes at a time, in a 64-bit word: each byte that may be wanted is
/// marked by its high bit, and the marks are looked at in memory order.
struct WordScan {
  static constexpr std::size_t size = 8;
  using Word = std::uint64_t;

  /// The eight bytes from at, each in its place in memory order; all of them
  /// must lie in the text scanned.
  static Word load(const unsigned char* at) {
    Word word;
    std::memcpy(&word, at, size);
    return word;
  }
  static constexpr Word ones = 0x0101010101010101u;
  static constexpr Word highBits = ones * 0x80u;
  static constexpr Word lowBits = ones * 0x7Fu;
  static constexpr Word splat(unsigned char b) { return ones * b; }  // b in every place
  /// The mark of each byte of word that is 0, and of no other.
  static constexpr Word zeros(Word word) { return ~(((word & lowBits) + lowBits) | word | lowBits); }
  /// The mark of each byte of word below n (1 to 128), and maybe of bytes
  /// above one that is (the borrow of the subtraction runs on).
  static constexpr Word below(Word word, unsigned n) { return (word - ones * n) & ~word & highBits; }
  /// The marks on at least every byte of word in Set.
  template <char... Set>
  static constexpr Word candidates(Word word) {
    constexpr unsigned highest = detail::highestOf<Set...>;
    if constexpr (highest < 128) {
      return below(word, highest + 1);  // one test for the whole set: most bytes lie above it
    } else {
      return (zeros(word ^ splat(static_cast<unsigned char>(Set))) | ...);
    }
  }
  /// The place of the first marked byte in memory order; only with a mark.
  static std::size_t first(Word marks) {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    } else {
      return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    }
  }
  /// The marks without the first one.
  static Word dropFirst(Word marks) {
    if constexpr (std::endian::native == std::endian::little) {
      return marks & (marks - 1);
    } else {
      return marks ^ std::bit_floor(marks);
    }
  }

  /// findText, for a pattern of 1 to t.size() bytes.
  BRISQUEN_INLINE static int search(std::string_view t, std::string_view pattern) {
    const std::size_t m = pattern.size();
    const std::size_t lastStart = t.size() - m;  // the last place the pattern can begin
    if (lastStart + 1 < size) return ByteScan::search(t, pattern);
    const auto* const bytes = detail::bytesOf(t);
    const auto* const want = detail::bytesOf(pattern);
    // The places where both the first and the last byte of the pattern match
    // are checked in full, leftmost first.
    const Word firstByte = splat(want[0]);
    const Word lastByte = splat(want[m - 1]);
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE {
      // from + 8 <= lastStart + 1 = t.size() - m + 1: the word at from, and the
      // one m - 1 places on, end within t.
      Word marks = zeros(load(bytes + from) ^ firstByte);
      if (m > 1) marks &= zeros(load(bytes + from + m - 1) ^ lastByte);
      for (; marks != 0; marks = dropFirst(marks)) {
        const std::size_t at = from + first(marks);
        if (detail::standsAt(bytes + at, want, m)) return static_cast<int>(at) + 1;
      }
      return 0;
    };
    std::size_t i = 0;
    for (; i + size <= lastStart + 1; i += size) {
      if (const int at = scan(i)) return at;
    }
    // The last places, in one word that reaches back over places already found
    // wanting (lastStart + 1 >= 8, so it begins within t).
    return i <= lastStart ? scan(lastStart + 1 - size) : 0;
  }

  template <char... Set>
  BRISQUEN_INLINE static std::size_t firstOf(std::string_view s) {
    if (s.size() < size) return ByteScan::firstOf<Set...>(s);
    const auto* const bytes = detail::bytesOf(s);
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE {
      // from + 8 <= s.size(): the word ends within s.
      for (Word marks = candidates<Set...>(load(bytes + from)); marks != 0; marks = dropFirst(marks)) {
        const std::size_t at = from + first(marks);
        if (detail::inSet<Set...>(bytes[at])) return at;
      }
      return s.size();
    };
    std::size_t i = 0;
    for (; i + size <= s.size(); i += size) {
      if (const std::size_t at = scan(i); at != s.size()) return at;
    }
    // The last bytes, in one word that reaches back over bytes already found
    // wanting (s.size() >= 8, so it begins within s).
    return i < s.size() ? scan(s.size() - size) : s.size();
  }
};

#if BRISQUEN_BYTE_CHUNKS
/// Sixteen bytes at a time, in the compiler's vector types.
struct ChunkScan {
  static constexpr std::size_t size = chunks::size;

  /// findText, for a pattern of 1 to t.size() bytes.
  BRISQUEN_INLINE static int search(std::string_view t, std::string_view pattern) {
    const std::size_t m = pattern.size();
    const std::size_t lastStart = t.size() - m;  // the last place the pattern can begin
    // Fewer places than a chunk: byte by byte, which for the short lines a run
    // searches takes fewer instructions than two words would.
    if (lastStart + 1 < size) return ByteScan::search(t, pattern);
    const auto* const bytes = detail::bytesOf(t);
    const auto* const want = detail::bytesOf(pattern);
    // The places where both the first and the last byte of the pattern match
    // are checked in full, leftmost first.
    const chunks::Chunk first = chunks::splat(want[0]);
    const chunks::Chunk last = chunks::splat(want[m - 1]);
    const auto hitsAt = [&](std::size_t from) BRISQUEN_INLINE {
      // Only for from + 16 <= lastStart + 1 = t.size() - m + 1: the chunk at
      // from, and the one m - 1 places on, end within t.
      const auto firsts = chunks::load(bytes + from) == first;
      return m == 1 ? firsts : firsts & (chunks::load(bytes + from + m - 1) == last);
    };
    const auto check = [&](std::size_t from, chunks::Mask mask) BRISQUEN_INLINE {
      for (; mask.any(); mask.dropFirst()) {
        if (detail::standsAt(bytes + from + mask.first(), want, m)) return static_cast<int>(from + mask.first()) + 1;
      }
      return 0;
    };
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE { return check(from, chunks::Mask(hitsAt(from))); };
    std::size_t i = 0;
    // Two chunks a round while they last, tested as one (both within t: the
    // second ends at i + 32 <= lastStart + 1).
    for (; i + 2 * size <= lastStart + 1; i += 2 * size) {
      const auto one = hitsAt(i), two = hitsAt(i + size);
      if (!chunks::Mask(one | two).any()) continue;
      if (const int at = check(i, chunks::Mask(one))) return at;
      if (const int at = check(i + size, chunks::Mask(two))) return at;
    }
    for (; i + size <= lastStart + 1; i += size) {
      if (const int at = scan(i)) return at;
    }
    // The last places, in one chunk that reaches back over places already
    // found wanting (lastStart + 1 >= 16, so it begins within t).
    return i <= lastStart ? scan(lastStart + 1 - size) : 0;
  }

  template <char... Set>
  BRISQUEN_INLINE static std::size_t firstOf(std::string_view s) {
    if (s.size() < size) return WordScan::firstOf<Set...>(s);
    const auto* const bytes = detail::bytesOf(s);
    // The bytes no higher than the highest of the set are looked at one by one.
    const chunks::Chunk limit = chunks::splat(detail::highestOf<Set...>);
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE {
      // from + 16 <= s.size(): the chunk ends within s.
      const chunks::Chunk chunk = chunks::load(bytes + from);
      for (chunks::Mask mask(chunk <= limit); mask.any(); mask.dropFirst()) {
        if (detail::inSet<Set...>(bytes[from + mask.first()])) return from + mask.first();
      }
      return s.size();
    };
    std::size_t i = 0;
    for (; i + size <= s.size(); i += size) {
      if (const std::size_t at = scan(i); at != s.size()) return at;
    }
    // The last bytes, in one chunk that reaches back over bytes already found
    // wanting (s.size() >= 16, so it begins within s).
    return i < s.size() ? scan(s.size() - size) : s.size();
  }
};
#endif

/// findText by one scan: what needs no byte looked at, then its search.
template <typename Scan>
BRISQUEN_INLINE inline int findWith(std::string_view t, std::string_view pattern) {
  if (const int answer = detail::answerUnseen(t, pattern); answer >= 0) return answer;
  return Scan::search(t, pattern);
}

// The program's scan: the widest this build has.
#if BRISQUEN_BYTE_CHUNKS
using Chosen = ChunkScan;
#else
using Chosen = WordScan;
#endif

}  // namespace scans

/// Leftmost occurrence of pattern in t, from 1; 0 when none; 0 for an empty t,
/// 1 for an empty pattern in a non-empty t. Made where it is called, so that
/// the pattern each step looks for is built into the search.
BRISQUEN_INLINE inline int findText(std::string_view t, std::string_view pattern) {
  return scans::findWith<scans::Chosen>(t, pattern);
}

/// Where the first byte of s that is one of Set (one to four bytes) stands, or
/// s.size() when none is: for the hot loops that split lines, with the set
/// fixed where it is used.
template <char... Set>
BRISQUEN_INLINE inline std::size_t firstOf(std::string_view s) {
  static_assert(sizeof...(Set) >= 1 && sizeof...(Set) <= 4);
  return scans::Chosen::firstOf<Set...>(s);
}

}  // namespace brisquen
