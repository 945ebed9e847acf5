#include "output/streamsink.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "prim/cp437.h"
#include "prim/text.h"

namespace brisquen {

namespace {

bool actsOnATerminal(unsigned char byte) {
  return (byte < 32 && byte != '\r' && byte != '\n') || (byte >= 127 && byte < 160);
}

}  // namespace

void StreamSink::write(std::string_view bytes) {
  if (stream_ != nullptr && bytes.size() < pending_.size() - held_) {  // the usual case: it fits
    copyBytes(pending_.data() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    return;
  }
  for (;;) {
    if (stream_ == nullptr) return;
    const std::size_t part = std::min(bytes.size(), pending_.size() - held_);
    std::memcpy(pending_.data() + held_, bytes.data(), part);
    held_ += part;
    bytes.remove_prefix(part);
    if (held_ < pending_.size()) return;
    flush();
  }
}

std::size_t StreamSink::put(std::string_view bytes) {
  if (shows_ == ControlBytes::asTheyAre) return stream_->write(bytes);
  std::string shown;
  std::vector<std::size_t> endOf;  // where each byte's form ends in shown
  endOf.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!actsOnATerminal(byte)) {
      shown += c;
    } else if (shows_ == ControlBytes::utf8Glyphs) {
      shown += glyphUtf8(byte);
    } else {
      shown += glyphAscii(byte);
    }
    endOf.push_back(shown.size());
  }
  const std::size_t took = stream_->write(shown);
  // Bytes whose whole form went out; a glyph cut short counts as refused.
  std::size_t n = 0;
  while (n < endOf.size() && endOf[n] <= took) ++n;
  return n;
}

void StreamSink::flush() {
  std::string_view rest(pending_.data(), held_);
  while (stream_ != nullptr && !rest.empty()) {
    rest.remove_prefix(put(rest));
    if (rest.empty()) break;
    stream_ = fallback_;  // from the first refused byte on
    shows_ = fallbackShows_;
    fallback_ = nullptr;
  }
  held_ = 0;
}

}  // namespace brisquen
