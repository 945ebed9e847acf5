// BulletinWriter: writes the last callers, newest first, three times in one pass.
//
// The plain bulletin (channel 1) carries a few single control bytes for the
// board software (3 to clear, 12 and 2 before the title, 5 and 16 at the end);
// the colour bulletin (channel 2) carries the same lines with ECMA-48 screen
// erase and SGR colours, the entries alternating red and bright white; the
// screen gets a plain copy. At most listCount entries are listed. Whatever
// fails on one output, the others are written whole.
#pragma once

// The one place output/ reaches up: the bulletins are made of the entries
// (callerlog/), the configuration and fixed texts, step by step through the
// failure trap (driver/).
#include "callerlog/entryextraction.h"
#include "driver/configuration.h"
#include "driver/failuretrap.h"
#include "driver/fixedtexts.h"
#include "output/console.h"
#include "prim/channels.h"

namespace brisquen {

class BulletinWriter {
 public:
  BulletinWriter(FailureTrap& trap, ChannelTable& channels, Console& console, const FixedTexts& texts,
                 const Configuration& configuration, const EntryExtraction& entries)
      : trap_(trap), channels_(channels), console_(console), texts_(texts), config_(configuration), entries_(entries) {}

  /// logEnded picks the colour of the newest entry: red for 0, bright white for 1.
  void writeBulletins(SingleNumber logEnded);

 private:
  FailureTrap& trap_;
  ChannelTable& channels_;
  Console& console_;
  const FixedTexts& texts_;
  const Configuration& config_;
  const EntryExtraction& entries_;
};

}  // namespace brisquen
