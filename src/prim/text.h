// Text operations: the byte strings every part of the program works on.
//
// A TextValue holds 0 to 32767 bytes of any value, byte 0 included; there is no
// character set and no case folding. Positions count from 1 and 0 means "not
// found". Each operation either yields its result or throws RunError: 5 for an
// argument outside its domain, 6 for a number outside the 16-bit range, 14 when
// storage for a new text cannot be had.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquen {

/// Every numeric variable of the program is single precision.
using SingleNumber = float;

class TextValue {
 public:
  static constexpr std::size_t maxLength = 32767;

  TextValue() = default;
  /// Copies the bytes; throws RunError 5 past maxLength, 14 when out of storage.
  TextValue(std::string_view bytes);  // NOLINT: texts are built from literals everywhere
  TextValue(const char* bytes) : TextValue(std::string_view(bytes)) {}         // NOLINT
  TextValue(const std::string& bytes) : TextValue(std::string_view(bytes)) {}  // NOLINT
  /// Takes the bytes over without copying; RunError 5 past maxLength.
  TextValue(std::string&& bytes);  // NOLINT
  TextValue(const TextValue& other);
  TextValue(TextValue&&) noexcept = default;
  TextValue& operator=(const TextValue& other);
  TextValue& operator=(TextValue&&) noexcept = default;
  /// Takes a copy of bytes, in the room it already has where they fit; RunError
  /// 5 past maxLength, 14 when out of storage; unchanged on a failure.
  void assign(std::string_view bytes);

  std::string_view bytes() const { return bytes_; }
  /// Every text operation reads its arguments as bytes.
  operator std::string_view() const noexcept { return bytes_; }  // NOLINT
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
  const std::string& str() const { return bytes_; }

  friend bool operator==(const TextValue& a, const TextValue& b) { return a.bytes_ == b.bytes_; }

 private:
  friend void joinInto(TextValue& target, std::string_view a, std::string_view b);
  std::string bytes_;
};

/// The target holds a copy of the source; on failure (14) the target is unchanged.
void assignText(TextValue& target, const TextValue& source);
/// a followed by b; 5 when the result would exceed 32767 bytes.
TextValue joinText(std::string_view a, std::string_view b);
/// The same into target, in the room it already has where the result fits;
/// target is unchanged on a failure.
void joinInto(TextValue& target, std::string_view a, std::string_view b);
bool textEquals(std::string_view a, std::string_view b);
/// One byte; 5 outside 0..255.
TextValue charFromCode(int code);
int textLength(const TextValue& t);
/// Leftmost occurrence of pattern in t, from 1; 0 when none; 0 for an empty t,
/// 1 for an empty pattern in a non-empty t.
int findText(std::string_view t, std::string_view pattern);
/// leftPart and middlePart as views of t's own bytes, with the same failures.
std::string_view leftView(std::string_view t, int n);
std::string_view middleView(std::string_view t, int start, int n);
/// First n bytes; 5 when n < 0.
TextValue leftPart(const TextValue& t, int n);
/// Last n bytes; 5 when n < 0.
TextValue rightPart(const TextValue& t, int n);
/// Up to n bytes from position start; 5 when n < 0, then 5 when start < 1.
TextValue middlePart(const TextValue& t, int start, int n);
/// Where the first byte of s that is one of set stands, or s.size() when none
/// is: a scan of the whole run at a time for each byte of set, for the hot loops
/// that split lines.
std::size_t firstOf(std::string_view s, std::string_view set);
/// Nearest integer, ties to even; 6 outside -32768..32767 (NaN included).
int roundToInt16(SingleNumber x);

}  // namespace brisquen
