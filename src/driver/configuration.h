// Configuration: the six lines of the configuration file and the bulletin title.
//
// The configuration path is the command tail (driver/commandline.h), with
// letters a to z made capitals. The file is opened by the tail as typed, before the capitals: the
// file-system layer tries each name as typed first, then in capitals, then in
// any letter case, so the file the user named is the one read. The six
// lines are taken as they stand, but for a UTF-8 byte-order mark at the very
// start of the file, which is dropped from the board's name. The count becomes listCount, and the title
// "<board>'s Last <count> Callers" is indented to sit centred in 80 columns.
#pragma once

#include <string>
#include <vector>

#include "output/failuretrap.h"
#include "prim/channels.h"
#include "prim/text.h"

namespace brisquen {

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
