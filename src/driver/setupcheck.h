// SetupCheck: what `brisquen --check CONFIGURATION-FILE` says of a board.
//
// The check makes a whole run of the program on a file system that writes
// nothing (prim/dryrunfilesystem.h), so it meets every refusal and failure a
// run would meet, and reports each code the run reported. Then it looks at
// what the run read, line by line: the board's name and the title, the caller
// log (found, how many whole records its tail holds, its line ends), each
// bulletin (whether it may be written, or why not), the count as a run takes
// it, and line 6; and it names the surprises a run keeps quiet about (lines
// ended by LF alone, a count that is no number, "yes" for "YES", blanks at the
// end of a name, a comment on top, UTF-16, a log tail without a whole record).
// Every finding is one plain line of text.
#pragma once

#include <string>
#include <vector>

#include "prim/dryrunfilesystem.h"
#include "prim/text.h"

namespace brisquen {

struct SetupReport {
  std::vector<std::string> lines;
  /// The codes the run reported, in order.
  std::vector<int> codes;
  /// A run would report no failure and list at least one caller.
  bool good = false;
};

/// Checks the board whose configuration is configPath; the check makes a run
/// on files, which write nothing.
SetupReport checkSetup(DryRunFileSystem& files, const TextValue& configPath);

}  // namespace brisquen
