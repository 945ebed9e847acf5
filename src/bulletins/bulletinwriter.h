// BulletinWriter: writes the last callers, newest first, three times in one pass.
//
// The plain bulletin (channel 1) carries a few single control bytes for the
// board software (3 to clear, 12 and 2 before the title, 5 and 16 at the end);
// the colour bulletin (channel 2) carries the same lines with ECMA-48 screen
// erase and SGR colours, the entries alternating red and bright white; the
// screen gets a plain copy. At most listCount entries are listed. Whatever
// fails on one output, the others are written whole.
#pragma once

#include "callerlog/entryextraction.h"
#include "output/console.h"
#include "output/failuretrap.h"
#include "prim/channels.h"
#include "prim/fixedtexts.h"

namespace brisquen {

/// What the bulletins are made of, beside the entries: the configured paths,
/// switch and count, and the composed title.
struct BulletinSettings {
  const TextValue& plainPath;
  const TextValue& colourPath;
  const TextValue& clearSwitch;
  const TextValue& title;
  SingleNumber listCount = 0;
};

class BulletinWriter {
 public:
  BulletinWriter(FailureTrap& trap, ChannelTable& channels, Console& console, const FixedTexts& texts)
      : trap_(trap), channels_(channels), console_(console), texts_(texts) {}

  /// Lists the newest of the first entryCount entries of list. logEnded picks
  /// the colour of the newest entry: red for 0, bright white for 1.
  void writeBulletins(const BulletinSettings& settings, const EntryList& list, SingleNumber entryCount,
                      SingleNumber logEnded);

 private:
  FailureTrap& trap_;
  ChannelTable& channels_;
  Console& console_;
  const FixedTexts& texts_;
};

}  // namespace brisquen
