#include "prim/text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "prim/bytechunks.h"
#include "prim/failurecodes.h"
#include "prim/numbers.h"
#include "prim/runerror.h"

namespace brisquen {

namespace {

using namespace failure;

// Puts bytes (not a part of room itself) where room's old bytes were; they fit
// in its capacity, so nothing is allocated and nothing can fail. (An append to
// an emptied string is the plainest way there.)
void refill(std::string& room, std::string_view bytes) {
  room.clear();
  room.append(bytes.data(), bytes.size());
}

// Builds a string, turning an exhausted heap into failure 14.
template <typename Make>
std::string allocate(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw RunError(outOfStringSpace);
  } catch (const std::length_error&) {
    throw RunError(outOfStringSpace);
  }
}

}  // namespace

TextValue::TextValue(std::string_view bytes) {
  if (bytes.size() > maxLength) throw RunError(illegalFunctionCall);
  bytes_ = allocate([&] { return std::string(bytes); });
}

TextValue::TextValue(std::string&& bytes) {
  if (bytes.size() > maxLength) throw RunError(illegalFunctionCall);
  bytes_ = std::move(bytes);
}

TextValue::TextValue(const TextValue& other) : bytes_(allocate([&] { return other.bytes_; })) {}

void TextValue::assign(std::string_view bytes) {
  if (bytes.size() > maxLength) throw RunError(illegalFunctionCall);
  if (!bytes.empty() && bytes.data() >= bytes_.data() && bytes.data() < bytes_.data() + bytes_.size()) {
    // A part of this text itself: what comes before it goes, then what after.
    const auto from = static_cast<std::size_t>(bytes.data() - bytes_.data());
    bytes_.erase(0, from);
    bytes_.resize(bytes.size());
    return;
  }
  if (bytes.size() <= bytes_.capacity()) {
    refill(bytes_, bytes);
  } else {
    std::string copy = allocate([&] { return std::string(bytes); });
    bytes_.swap(copy);
  }
}

void TextValue::exchange(std::string& room) {
  if (room.size() > maxLength) throw RunError(illegalFunctionCall);
  bytes_.swap(room);
}

TextValue& TextValue::operator=(const TextValue& other) {
  if (this == &other) return *this;
  if (other.size() <= bytes_.capacity()) {
    refill(bytes_, other.bytes_);
  } else {
    std::string copy = allocate([&] { return other.bytes_; });
    bytes_.swap(copy);
  }
  return *this;
}

void assignText(TextValue& target, const TextValue& source) { target = source; }

void joinInto(TextValue& target, std::string_view a, std::string_view b) {
  if (a.size() + b.size() > TextValue::maxLength) throw RunError(illegalFunctionCall);
  const std::string& room = target.str();
  const auto inside = [&](std::string_view v) {
    return !v.empty() && v.data() >= room.data() && v.data() < room.data() + room.size();
  };
  if (inside(a) || inside(b) || a.size() + b.size() > room.capacity()) {
    target = joinText(a, b);
    return;
  }
  refill(target.bytes_, a);
  target.bytes_.append(b);
}

TextValue joinText(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > TextValue::maxLength) throw RunError(illegalFunctionCall);
  std::string joined = allocate([&] {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a);
    s.append(b);
    return s;
  });
  return TextValue(std::move(joined));
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

TextValue charFromCode(int code) {
  if (code < 0 || code > 255) throw RunError(illegalFunctionCall);
  const char byte = static_cast<char>(static_cast<unsigned char>(code));
  return TextValue(std::string_view(&byte, 1));
}

int textLength(const TextValue& t) { return static_cast<int>(t.size()); }

std::string_view leftView(std::string_view t, int n) {
  if (n < 0) throw RunError(illegalFunctionCall);
  return t.substr(0, static_cast<std::size_t>(n));
}

TextValue leftPart(const TextValue& t, int n) { return TextValue(leftView(t, n)); }

std::string_view rightView(std::string_view t, int n) {
  if (n < 0) throw RunError(illegalFunctionCall);
  const std::size_t keep = std::min(t.size(), static_cast<std::size_t>(n));
  return t.substr(t.size() - keep);
}

TextValue rightPart(const TextValue& t, int n) { return TextValue(rightView(t, n)); }

std::string_view middleView(std::string_view t, int start, int n) {
  if (n < 0) throw RunError(illegalFunctionCall);
  if (start < 1) throw RunError(illegalFunctionCall);
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= t.size()) return {};
  return t.substr(from, static_cast<std::size_t>(n));
}

TextValue middlePart(const TextValue& t, int start, int n) { return TextValue(middleView(t, start, n)); }

int roundToInt16(SingleNumber x) {
  const double rounded = nearestWhole(static_cast<double>(x));
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw RunError(overflow);
  return static_cast<int>(rounded);
}

}  // namespace brisquen
