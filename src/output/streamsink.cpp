#include "output/streamsink.h"

namespace brisquen {

void StreamSink::write(std::string_view bytes) {
  if (stream_ == nullptr) return;
  pending_.append(bytes);
  if (pending_.size() >= 8192) flush();
}

void StreamSink::flush() {
  std::string_view rest = pending_;
  while (stream_ != nullptr && !rest.empty()) {
    rest.remove_prefix(stream_->write(rest));
    if (rest.empty()) break;
    stream_ = fallback_;  // from the first refused byte on
    fallback_ = nullptr;
  }
  pending_.clear();
}

}  // namespace brisquen
