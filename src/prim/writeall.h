// writeAll: the one loop every writer of the program runs: hands the bytes on
// until all are taken, or until a call takes none (a full medium, a refusal).
#pragma once

#include <cstddef>

namespace brisquen {

/// Calls put(from, n) with what is left until all n bytes are taken or a
/// call takes none (it returns 0 or less); gives how many were taken.
template <typename Char, typename Put>
std::size_t writeAll(const Char* from, std::size_t n, Put put) {
  std::size_t done = 0;
  while (done < n) {
    const auto took = put(from + done, n - done);
    if (took <= 0) break;
    done += static_cast<std::size_t>(took);
  }
  return done;
}

}  // namespace brisquen
