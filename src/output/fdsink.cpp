#include "output/fdsink.h"

#include <unistd.h>

#include <cerrno>

namespace brisquen {

void FdSink::write(std::string_view bytes) {
  if (broken_) return;
  pending_.append(bytes);
  if (pending_.size() >= 8192) flush();
}

void FdSink::flush() {
  std::size_t done = 0;
  while (!broken_ && done < pending_.size()) {
    const ssize_t put = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (!(put < 0 && errno == EINTR)) {
      broken_ = true;
    }
  }
  pending_.clear();
}

}  // namespace brisquen
