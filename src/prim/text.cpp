#include "prim/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "prim/failurecodes.h"
#include "prim/numbers.h"
#include "prim/runerror.h"

namespace brisquen {

namespace {

using namespace failure;

// A heap buffer for n bytes, or failure 14.
std::unique_ptr<char[]> heapBuffer(std::size_t n) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[n]);
  if (!buffer) throw RunError(outOfStringSpace);
  return buffer;
}

}  // namespace

TextValue::TextValue(std::string_view bytes) {
  if (bytes.size() > maxLength) throw RunError(illegalFunctionCall);
  if (bytes.size() > inlineCapacity) allocate(bytes.size());
  if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
  size_ = static_cast<std::uint32_t>(bytes.size());
}

void TextValue::moveFrom(TextValue& other) noexcept {
  size_ = other.size_;
  if (other.heap_) {
    heap_ = std::move(other.heap_);
    data_ = heap_.get();
    other.data_ = other.inline_;
    capacity_ = other.capacity_;
  } else {
    heap_.reset();
    data_ = inline_;
    capacity_ = inlineCapacity;
    // The whole inline storage: a copy of fixed size, made in place.
    std::memcpy(inline_, other.inline_, inlineCapacity);
  }
  other.size_ = 0;
  other.capacity_ = inlineCapacity;
}

void TextValue::assignWithNewStorage(std::string_view bytes) {
  if (bytes.size() > maxLength) throw RunError(illegalFunctionCall);
  // More bytes than this text's buffer holds, so none of them lie in it: the
  // new buffer replaces the old one once it is had, and the copy cannot overlap.
  allocate(bytes.size());
  std::memcpy(data(), bytes.data(), bytes.size());
  size_ = static_cast<std::uint32_t>(bytes.size());
}

void TextValue::assignJoined(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n > maxLength) throw RunError(illegalFunctionCall);
  if (overlaps(a) || overlaps(b) || n > capacity_) {
    TextValue joined = joinText(a, b);
    moveFrom(joined);
    return;
  }
  // Into this text's own buffer, from bytes that lie elsewhere.
  char* const at = data();
  if (!a.empty()) std::memcpy(at, a.data(), a.size());
  if (!b.empty()) std::memcpy(at + a.size(), b.data(), b.size());
  size_ = static_cast<std::uint32_t>(n);
}

void assignText(TextValue& target, const TextValue& source) { target = source; }

void joinInto(TextValue& target, std::string_view a, std::string_view b) { target.assignJoined(a, b); }

TextValue joinText(std::string_view a, std::string_view b) { return joinTexts(a, b); }

void TextValue::allocate(std::size_t n) {
  heap_ = heapBuffer(n);
  data_ = heap_.get();
  capacity_ = static_cast<std::uint32_t>(n);
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

TextValue charFromCode(int code) {
  if (code < 0 || code > 255) throw RunError(illegalFunctionCall);
  const char byte = static_cast<char>(static_cast<unsigned char>(code));
  return TextValue(std::string_view(&byte, 1));
}

int textLength(const TextValue& t) { return static_cast<int>(t.size()); }

TextValue leftPart(const TextValue& t, int n) { return TextValue(leftView(t, n)); }

TextValue rightPart(const TextValue& t, int n) { return TextValue(rightView(t, n)); }

TextValue middlePart(const TextValue& t, int start, int n) { return TextValue(middleView(t, start, n)); }

int detail::roundToInt16Checked(SingleNumber x) {
  const double rounded = nearestWhole(static_cast<double>(x));
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError(overflow);
  return static_cast<int>(rounded);
}

}  // namespace brisquen
