/*
 * Gathers bytes in a fixed buffer and sends them out when it fills or on a flush. The buffer holds
 * them as the caller gave them; they turn into glyphs only on the way out, so what the first
 * stream refuses can be shown anew in the fallback's own form. The switch to the fallback is for
 * good.
 */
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

StreamSink::StreamSink(ByteWriter& stream, ByteWriter* fallback, ControlBytes streamShows, ControlBytes fallbackShows)
    : stream_(&stream), fallback_(fallback), shows_(streamShows), fallbackShows_(fallbackShows) {
  offer(pending_.data(), pending_.size());
}

void StreamSink::write(std::string_view bytes) {
  for (;;) {
    // With no stream left, next() is null and must not be measured against the buffer.
    if (stream_ == nullptr) return;
    const auto held = static_cast<std::size_t>(next() - pending_.data());
    const std::size_t part = std::min(bytes.size(), pending_.size() - held);
    if (part != 0) std::memcpy(pending_.data() + held, bytes.data(), part);
    offer(pending_.data() + held + part, pending_.size() - held - part);
    bytes.remove_prefix(part);
    // With 8190 bytes held and 5 arriving, 2 fill the buffer, it is flushed, and the next round
    // stores the other 3.
    if (held + part < pending_.size()) return;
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
  // Counted in the caller's bytes, not shown ones: with forms ending at 1 and 4 and 3 taken, n is
  // 1.
  return n;
}

void StreamSink::flush() {
  std::string_view rest(pending_.data(), stream_ != nullptr ? static_cast<std::size_t>(next() - pending_.data()) : 0);
  while (stream_ != nullptr && !rest.empty()) {
    rest.remove_prefix(put(rest));
    if (rest.empty()) break;
    stream_ = fallback_;  // from the first refused byte on
    shows_ = fallbackShows_;
    // A second refusal then leaves stream_ null, which ends the loop and drops the rest.
    fallback_ = nullptr;
  }
  // All that waited is gone, or had nowhere to go.
  if (stream_ != nullptr) {
    offer(pending_.data(), pending_.size());
  } else {
    offer(nullptr, 0);
  }
}

}  // namespace brisquen
