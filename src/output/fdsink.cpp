/*
 * Gathers screen text and writes it to a descriptor in blocks, moving to the fallback once the
 * first refuses.
 */
#include "output/fdsink.h"

#include <unistd.h>

#include <cerrno>

namespace brisquen {

bool writeAll(int fd, std::string_view bytes, std::size_t& done) {
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (!(put < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void FdSink::write(std::string_view bytes) {
  if (fd_ < 0) return;
  pending_.append(bytes);
  if (pending_.size() >= 8192) flush();
}

void FdSink::flush() {
  std::size_t done = 0;
  // done outlives the switch, so the fallback gets only the unsent rest; at -1 the loop ends.
  while (fd_ >= 0 && !writeAll(fd_, pending_, done)) {
    fd_ = fallbackFd_;
    fallbackFd_ = -1;
  }
  pending_.clear();
}

}  // namespace brisquen
