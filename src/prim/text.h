// Text operations: the byte strings every part of the program works on.
//
// A TextValue holds 0 to 32767 bytes of any value, byte 0 included; there is no
// character set and no case folding. Positions count from 1 and 0 means "not
// found". Each operation either yields its result or throws RunError: 5 for an
// argument outside its domain, 6 for a number outside the 16-bit range, 14 when
// storage for a new text cannot be had.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "prim/buildconfig.h"
#include "prim/failurecodes.h"
#include "prim/runerror.h"

#if BRISQUEN_SSE_ROUNDING
#include <xmmintrin.h>
#endif

namespace brisquen {

/// Every numeric variable of the program is single precision.
using SingleNumber = float;

class TextValue {
 public:
  static constexpr std::size_t maxLength = 32767;

  TextValue() noexcept {}
  /// Copies the bytes; throws RunError 5 past maxLength, 14 when out of storage.
  TextValue(std::string_view bytes);  // NOLINT: texts are built from literals everywhere
  TextValue(const char* bytes) : TextValue(std::string_view(bytes)) {}         // NOLINT
  TextValue(const std::string& bytes) : TextValue(std::string_view(bytes)) {}  // NOLINT
  TextValue(const TextValue& other) : TextValue(other.bytes()) {}
  TextValue(TextValue&& other) noexcept { moveFrom(other); }
  TextValue& operator=(const TextValue& other) {
    assign(other.bytes());
    return *this;
  }
  TextValue& operator=(TextValue&& other) noexcept {
    if (this != &other) moveFrom(other);
    return *this;
  }
  ~TextValue() = default;

  /// Takes a copy of bytes (which may be a part of this text itself), in the
  /// buffer it already has where they fit; RunError 5 past maxLength, 14 when
  /// out of storage; unchanged on a failure.
  BRISQUEN_INLINE void assign(std::string_view bytes) {
    if (bytes.size() <= capacity_) {
      // Nothing to allocate, nothing can fail.
      if (!bytes.empty()) std::memmove(data(), bytes.data(), bytes.size());
      size_ = static_cast<std::uint32_t>(bytes.size());
      return;
    }
    assignWithNewStorage(bytes);
  }
  /// a followed by b, in the buffer it already has where they fit; RunError 5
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
  // Texts this short are kept in inline storage, with no heap buffer: every
  // field, most log lines and every entry line.
  static constexpr std::uint32_t inlineCapacity = 80;

  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }
  /// Whether v lies in this text's own buffer.
  bool overlaps(std::string_view v) const noexcept {
    const char* const at = data();
    return !v.empty() && std::less_equal<>()(at, v.data()) && std::less<>()(v.data(), at + capacity_);
  }
  template <typename... Parts>
  friend TextValue joinTexts(const Parts&... parts);
  /// A heap buffer for n bytes in place of the current one, none of them set
  /// yet; RunError 14 when out of storage.
  void allocate(std::size_t n);
  /// assign for bytes longer than the current buffer (so lying elsewhere).
  void assignWithNewStorage(std::string_view bytes);
  /// Takes other's bytes and buffer, leaving it empty.
  void moveFrom(TextValue& other) noexcept;

  std::unique_ptr<char[]> heap_;  // none while the bytes fit in inline_
  char* data_ = inline_;          // heap_ or inline_: the buffer in use
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = inlineCapacity;
  char inline_[inlineCapacity];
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
  if (n > TextValue::inlineCapacity) joined.allocate(n);
  char* at = joined.data();
  const auto put = [&]<typename Part>(const Part& whole) BRISQUEN_INLINE {
    const std::string_view part(whole);
    // Into a new text, so no overlap. A text's bytes and a literal's are never
    // at a null pointer, which memcpy may not be given; an empty view's may be.
    constexpr bool neverNull = std::is_same_v<Part, TextValue> || std::is_array_v<Part>;
    if (neverNull || !part.empty()) std::memcpy(at, part.data(), part.size());
    at += part.size();
  };
  (put(parts), ...);
  joined.size_ = static_cast<std::uint32_t>(n);
  return joined;
}
/// The same into target, in the buffer it already has where the result fits;
/// target is unchanged on a failure.
void joinInto(TextValue& target, std::string_view a, std::string_view b);
bool textEquals(std::string_view a, std::string_view b);
/// One byte; 5 outside 0..255.
TextValue charFromCode(int code);
int textLength(const TextValue& t);
/// leftPart, rightPart and middlePart as views of t's own bytes, with the same
/// failures: a part taken into a text whose buffer is already large enough
/// allocates nothing.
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

namespace detail {
int roundToInt16Checked(SingleNumber x);
}  // namespace detail

/// Nearest integer, ties to even; 6 outside -32768..32767 (NaN included).
/// On x86 worked out where it is used, for the usual numbers.
BRISQUEN_INLINE inline int roundToInt16(SingleNumber x) {
#if BRISQUEN_SSE_ROUNDING
  // One instruction, in the default rounding: to the nearest, ties to even.
  // NaN and whatever lies beyond 32 bits give the least int, out of range.
  const int whole = _mm_cvtss_si32(_mm_set_ss(x));
  if (whole >= -32768 && whole <= 32767) return whole;
#endif
  return detail::roundToInt16Checked(x);
}

}  // namespace brisquen
