// RecordBuffer: the lines of the caller record being collected.
//
// Filled by the caller log reader, read by the entry extraction. Slots 1 to
// count hold the record's lines in log order, the closing line last. Slots are
// overwritten and never cleared. A record holds at most 100 lines: from the
// 101st on, each further line replaces the one in slot 100.
#pragma once

#include <array>

#include "prim/text.h"

namespace brisquen {

struct RecordBuffer {
  static constexpr int capacity = 100;

  std::array<TextValue, capacity + 1> lines;  // slot 0 is never used
  SingleNumber count = 0;                     // recordLineCount

  const TextValue& line(int slot) const { return lines[static_cast<std::size_t>(slot)]; }
};

}  // namespace brisquen
