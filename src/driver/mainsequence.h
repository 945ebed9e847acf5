// MainSequence: one run of the program, from the banner to the bulletins.
//
// It wires the components and runs the program from start to end, each step
// one call through the failure trap, so a failure skips only its own step: the fixed texts, the configuration and
// title, the caller log scan, the bulletins, and at the end the closing of whatever channel is still open. A run always
// ends normally; only a failure inside a failure report ends it early, with the fatal stop.
#pragma once

#include <string>
#include <vector>

#include "bulletins/bulletinwriter.h"
#include "callerlog/callerlogreader.h"
#include "callerlog/entryextraction.h"
#include "driver/configuration.h"
#include "output/console.h"
#include "output/failuretrap.h"
#include "prim/channels.h"
#include "prim/fixedtexts.h"
#include "prim/keyboard.h"

namespace brisquen {

class MainSequence {
 public:
  MainSequence(Console& console, FileSystem& fs, Keyboard* keyboard);

  /// One whole run, with the command tail as the configuration path.
  void run(const TextValue& tail);

  const Configuration& configuration() const { return configuration_; }
  const EntryExtraction& extraction() const { return extraction_; }
  const FixedTexts& texts() const { return texts_; }
  const CallerLogReader& reader() const { return reader_; }
  /// Every failure code the run reported, in order.
  const std::vector<int>& reported() const { return trap_.reported(); }

 private:
  void buildFixedTexts();
  void endRun();
  void fatalStop(const FatalStop& stop);

  Console& console_;
  Keyboard* keyboard_;
  ChannelTable channels_;
  FailureTrap trap_;
  FixedTexts texts_;
  Configuration configuration_;
  CallerLogReader reader_;
  EntryExtraction extraction_;
  BulletinWriter writer_;
};

}  // namespace brisquen
