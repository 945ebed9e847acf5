// Configuration: the six lines of the configuration file and the bulletin title.
//
// The configuration path is the command tail: the arguments joined by blanks,
// leading blanks dropped, cut at the first CR or NUL, letters a to z made
// capitals (the file-system layer finds the file whatever its case). The six
// lines are taken as they stand. The count becomes listCount, and the title
// "<board>'s Last <count> Callers" is indented to sit centred in 80 columns.
#pragma once

#include <string>
#include <vector>

#include "driver/failuretrap.h"
#include "prim/channels.h"
#include "prim/text.h"

namespace brisquen {

/// The configuration path from the program's arguments (without the program name).
TextValue commandTail(const std::vector<std::string>& arguments);

class Configuration {
 public:
  Configuration(FailureTrap& trap, ChannelTable& channels) : trap_(trap), channels_(channels) {}

  /// Opens the file on channel 1, reads the six lines, closes it.
  void readFile(const TextValue& path);
  /// Turns the count into listCount and composes the indented title.
  void composeTitle(const TextValue& blanks18);

  TextValue boardName;
  TextValue callerLogPath;
  TextValue plainBulletinPath;
  TextValue colourBulletinPath;
  TextValue countText;
  TextValue clearSwitch;
  SingleNumber listCount = 0;
  TextValue bulletinTitle;
  SingleNumber titleIndent = 0;
  TextValue paddedTitle;

 private:
  FailureTrap& trap_;
  ChannelTable& channels_;
};

}  // namespace brisquen
