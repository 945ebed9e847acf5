// Text operations: the byte strings every part of the program works on.
//
// A TextValue holds 0 to 32767 bytes of any value, byte 0 included; there is no
// character set and no case folding. Positions count from 1 and 0 means "not
// found". Each operation either yields its result or throws RunError: 5 for an
// argument outside its domain, 6 for a number outside the 16-bit range, 14 when
// storage for a new text cannot be had.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "prim/bytechunks.h"
#include "prim/failurecodes.h"
#include "prim/runerror.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define BRISQUEN_INLINE __attribute__((always_inline))
#else
#define BRISQUEN_INLINE
#endif

namespace brisquen {

/// Every numeric variable of the program is single precision.
using SingleNumber = float;

/// Copies n bytes; from and to may overlap. The short copies a run makes all
/// the time (up to 32 bytes) are done in place, without a call.
BRISQUEN_INLINE inline void copyBytes(char* to, const char* from, std::size_t n) noexcept {
  if (n <= 16) {
    if (n >= 8) {
      std::uint64_t first, last;
      std::memcpy(&first, from, 8);
      std::memcpy(&last, from + n - 8, 8);
      std::memcpy(to, &first, 8);
      std::memcpy(to + n - 8, &last, 8);
    } else if (n >= 4) {
      std::uint32_t first, last;
      std::memcpy(&first, from, 4);
      std::memcpy(&last, from + n - 4, 4);
      std::memcpy(to, &first, 4);
      std::memcpy(to + n - 4, &last, 4);
    } else if (n > 0) {
      const char first = from[0], middle = from[n / 2], last = from[n - 1];
      to[0] = first;
      to[n / 2] = middle;
      to[n - 1] = last;
    }
    return;
  }
#if BRISQUEN_BYTE_CHUNKS
  if (n <= 2 * chunks::size) {
    // Two chunks, from both ends, both loaded before either is stored.
    const auto* const source = reinterpret_cast<const unsigned char*>(from);
    const chunks::Chunk first = chunks::load(source), last = chunks::load(source + n - chunks::size);
    std::memcpy(to, &first, chunks::size);
    std::memcpy(to + n - chunks::size, &last, chunks::size);
    return;
  }
#endif
  std::memmove(to, from, n);
}

class TextValue {
 public:
  static constexpr std::size_t maxLength = 32767;

  TextValue() noexcept {}
  /// Copies the bytes; throws RunError 5 past maxLength, 14 when out of storage.
  TextValue(std::string_view bytes);  // NOLINT: texts are built from literals everywhere
  TextValue(const char* bytes) : TextValue(std::string_view(bytes)) {}         // NOLINT
  TextValue(const std::string& bytes) : TextValue(std::string_view(bytes)) {}  // NOLINT
  TextValue(const TextValue& other) : TextValue(other.bytes()) {}
  TextValue(TextValue&& other) noexcept { take(other); }
  TextValue& operator=(const TextValue& other) {
    assign(other.bytes());
    return *this;
  }
  TextValue& operator=(TextValue&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  ~TextValue() = default;

  /// Takes a copy of bytes, in the room it already has where they fit; RunError
  /// 5 past maxLength, 14 when out of storage; unchanged on a failure.
  BRISQUEN_INLINE void assign(std::string_view bytes) {
    if (bytes.size() <= capacity_ && !holds(bytes)) {
      copyBytes(data(), bytes.data(), bytes.size());  // nothing to allocate, nothing can fail
      size_ = static_cast<std::uint32_t>(bytes.size());
      return;
    }
    assignElsewhere(bytes);
  }
  /// a followed by b, in the room it already has where they fit; RunError 5
  /// past maxLength, 14 when out of storage; unchanged on a failure.
  void assignJoined(std::string_view a, std::string_view b);

  std::string_view bytes() const noexcept { return {data(), size_}; }
  /// Every text operation reads its arguments as bytes.
  operator std::string_view() const noexcept { return bytes(); }  // NOLINT
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(data()[i]); }
  std::string str() const { return std::string(bytes()); }

  friend bool operator==(const TextValue& a, const TextValue& b) { return a.bytes() == b.bytes(); }

 private:
  // Texts this short live in the value itself: every field, the usual log line
  // and every entry line.
  static constexpr std::uint32_t inlineRoom = 80;

  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }
  /// Whether v lies in this text's own storage.
  bool holds(std::string_view v) const noexcept {
    const char* const at = data();
    return !v.empty() && std::less_equal<>()(at, v.data()) && std::less<>()(v.data(), at + capacity_);
  }
  template <typename... Parts>
  friend TextValue joinTexts(const Parts&... parts);
  /// Room for n bytes, none of them set yet; RunError 14 when out of storage.
  void makeRoom(std::size_t n);
  void assignElsewhere(std::string_view bytes);
  /// Takes other's bytes and storage, leaving it empty.
  void take(TextValue& other) noexcept;

  std::unique_ptr<char[]> heap_;  // none while the bytes fit in inline_
  char* data_ = inline_;          // heap_ or inline_: where the bytes are
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = inlineRoom;
  char inline_[inlineRoom];
};

/// The target holds a copy of the source; on failure (14) the target is unchanged.
void assignText(TextValue& target, const TextValue& source);
/// a followed by b; 5 when the result would exceed 32767 bytes.
TextValue joinText(std::string_view a, std::string_view b);
/// Every part in turn, in one allocation; the same failures. Made where it is
/// used, so that parts of a fixed length are copied as such.
template <typename... Parts>
BRISQUEN_INLINE inline TextValue joinTexts(const Parts&... parts) {
  const std::size_t n = (std::string_view(parts).size() + ...);
  if (n > TextValue::maxLength) throw RunError(failure::illegalFunctionCall);
  TextValue joined;
  if (n > TextValue::inlineRoom) joined.makeRoom(n);
  char* at = joined.data();
  const auto put = [&](std::string_view part) BRISQUEN_INLINE {
    copyBytes(at, part.data(), part.size());
    at += part.size();
  };
  (put(std::string_view(parts)), ...);
  joined.size_ = static_cast<std::uint32_t>(n);
  return joined;
}
/// The same into target, in the room it already has where the result fits;
/// target is unchanged on a failure.
void joinInto(TextValue& target, std::string_view a, std::string_view b);
bool textEquals(std::string_view a, std::string_view b);
/// One byte; 5 outside 0..255.
TextValue charFromCode(int code);
int textLength(const TextValue& t);
/// Leftmost occurrence of pattern in t, from 1; 0 when none; 0 for an empty t,
/// 1 for an empty pattern in a non-empty t. Made where it is called, so that
/// the pattern each step looks for is built into the search.
BRISQUEN_INLINE inline int findText(std::string_view t, std::string_view pattern) {
  if (t.empty()) return 0;
  if (pattern.empty()) return 1;
  if (pattern.size() > t.size()) return 0;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(t.data());
  const auto* const want = reinterpret_cast<const unsigned char*>(pattern.data());
  const std::size_t m = pattern.size();
  const std::size_t lastStart = t.size() - m;  // the last place the pattern can begin
  // Whether the pattern stands at i, its first and last bytes already matched.
  const auto standsAt = [&](std::size_t i) BRISQUEN_INLINE {
    for (std::size_t k = 1; k + 1 < m; ++k)
      if (bytes[i + k] != want[k]) return false;
    return true;
  };
  std::size_t i = 0;
#if BRISQUEN_BYTE_CHUNKS
  if (lastStart + 1 >= chunks::size) {
    // Sixteen places at a time: those where both the first and the last byte
    // of the pattern match are checked in full, leftmost first.
    const chunks::Chunk first = chunks::splat(want[0]);
    const chunks::Chunk last = chunks::splat(want[m - 1]);
    const auto hitsAt = [&](std::size_t from) BRISQUEN_INLINE {
      const auto firsts = chunks::load(bytes + from) == first;
      return m == 1 ? firsts : firsts & (chunks::load(bytes + from + m - 1) == last);
    };
    const auto check = [&](std::size_t from, chunks::Mask mask) BRISQUEN_INLINE {
      for (; mask.any(); mask.dropFirst()) {
        if (standsAt(from + mask.first())) return static_cast<int>(from + mask.first()) + 1;
      }
      return 0;
    };
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE { return check(from, chunks::Mask(hitsAt(from))); };
    // Two chunks a round while they last, tested as one.
    for (; i + 2 * chunks::size <= lastStart + 1; i += 2 * chunks::size) {
      const auto one = hitsAt(i), two = hitsAt(i + chunks::size);
      if (!chunks::Mask(one | two).any()) continue;
      if (const int at = check(i, chunks::Mask(one))) return at;
      if (const int at = check(i + chunks::size, chunks::Mask(two))) return at;
    }
    for (; i + chunks::size <= lastStart + 1; i += chunks::size) {
      if (const int at = scan(i)) return at;
    }
    // The last places, in one group that reaches back over places already
    // found wanting.
    return i <= lastStart ? scan(lastStart + 1 - chunks::size) : 0;
  }
#endif
  for (; i <= lastStart; ++i) {
    if (bytes[i] == want[0] && bytes[i + m - 1] == want[m - 1] && standsAt(i)) return static_cast<int>(i) + 1;
  }
  return 0;
}

/// leftPart, rightPart and middlePart as views of t's own bytes, with the same
/// failures: a part taken into a text that already has room for it allocates nothing.
inline std::string_view leftView(std::string_view t, int n) {
  if (n < 0) throw RunError(failure::illegalFunctionCall);
  return {t.data(), std::min(t.size(), static_cast<std::size_t>(n))};
}
inline std::string_view rightView(std::string_view t, int n) {
  if (n < 0) throw RunError(failure::illegalFunctionCall);
  const std::size_t keep = std::min(t.size(), static_cast<std::size_t>(n));
  return {t.data() + (t.size() - keep), keep};
}
inline std::string_view middleView(std::string_view t, int start, int n) {
  if (n < 0) throw RunError(failure::illegalFunctionCall);
  if (start < 1) throw RunError(failure::illegalFunctionCall);
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= t.size()) return {};
  return {t.data() + from, std::min(t.size() - from, static_cast<std::size_t>(n))};
}
/// First n bytes; 5 when n < 0.
TextValue leftPart(const TextValue& t, int n);
/// Last n bytes; 5 when n < 0.
TextValue rightPart(const TextValue& t, int n);
/// Up to n bytes from position start; 5 when n < 0, then 5 when start < 1.
TextValue middlePart(const TextValue& t, int start, int n);

/// Where the first byte of s that is one of Set (one to four bytes) stands, or
/// s.size() when none is: for the hot loops that split lines, with the set
/// fixed where it is used.
template <char... Set>
BRISQUEN_INLINE inline std::size_t firstOf(std::string_view s) {
  static_assert(sizeof...(Set) >= 1 && sizeof...(Set) <= 4);
  const auto* const bytes = reinterpret_cast<const unsigned char*>(s.data());
  constexpr unsigned char highest = std::max({static_cast<unsigned char>(Set)...});  // most bytes lie above it
  const auto inSet = [](unsigned char x)
                         BRISQUEN_INLINE { return x <= highest && ((x == static_cast<unsigned char>(Set)) || ...); };
  std::size_t i = 0;
#if BRISQUEN_BYTE_CHUNKS
  if (s.size() >= chunks::size) {
    // Sixteen bytes at a time: those no higher than the highest of the set
    // are looked at one by one.
    const chunks::Chunk limit = chunks::splat(highest);
    const auto scan = [&](std::size_t from) BRISQUEN_INLINE {
      const chunks::Chunk chunk = chunks::load(bytes + from);
      for (chunks::Mask mask(chunk <= limit); mask.any(); mask.dropFirst()) {
        if (inSet(bytes[from + mask.first()])) return from + mask.first();
      }
      return s.size();
    };
    for (; i + chunks::size <= s.size(); i += chunks::size) {
      if (const std::size_t at = scan(i); at != s.size()) return at;
    }
    // The last bytes, in one chunk that reaches back over bytes already
    // found wanting.
    return i < s.size() ? scan(s.size() - chunks::size) : s.size();
  }
#endif
  if constexpr (highest < 127) {
    if (s.size() >= 8) {
      // Eight bytes at a time, the last word reaching back: a word with no
      // byte as low as the highest of the set holds none of it.
      const auto mayHold = [&](std::size_t from) {
        std::uint64_t word;
        std::memcpy(&word, bytes + from, 8);
        constexpr std::uint64_t ones = 0x0101010101010101u, above = ones * (highest + 1u);
        return ((word - above) & ~word & (ones * 0x80u)) != 0;
      };
      if (!mayHold(0) && !mayHold(s.size() - 8)) return s.size();
    }
  }
  for (; i < s.size(); ++i) {
    if (inSet(bytes[i])) return i;
  }
  return s.size();
}

namespace detail {
int roundToInt16Checked(SingleNumber x);
}  // namespace detail

/// Nearest integer, ties to even; 6 outside -32768..32767 (NaN included).
/// On x86 worked out where it is used, for the usual numbers.
BRISQUEN_INLINE inline int roundToInt16(SingleNumber x) {
#if defined(__SSE__) && (defined(__x86_64__) || FLT_EVAL_METHOD == 0)
  // One instruction, in the default rounding: to the nearest, ties to even.
  // NaN and whatever lies beyond 32 bits give the least int, out of range.
  const int whole = _mm_cvtss_si32(_mm_set_ss(x));
  if (whole >= -32768 && whole <= 32767) return whole;
#endif
  return detail::roundToInt16Checked(x);
}

}  // namespace brisquen
