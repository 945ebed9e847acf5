// ByteWriter: a raw byte stream of the operating system (the standard output,
// the standard error, a terminal), as the screen's output sees it.
#pragma once

#include <cstddef>
#include <string_view>

namespace brisquen {

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  /// Writes bytes, through short writes and interrupted calls, and gives how
  /// many the stream took: fewer than given when it refused the rest (a closed
  /// pipe, a full disk). Never throws.
  virtual std::size_t write(std::string_view bytes) = 0;
};

}  // namespace brisquen
