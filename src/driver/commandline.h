// CommandLine: what a command line asks for. A lone --help, -h or /? asks for
// the usage text and a lone --version for the version; both are printed, and
// nothing is read or written. --check followed by a configuration path asks
// for the setup check (driver/setupcheck.h); --check alone is a wrong command
// line. Any other command line, the empty one too, is the configuration path
// (see configuration.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "prim/text.h"

namespace brisquen {

enum class Request { run, help, version, check, wrong };

/// What the arguments (without the program's name) ask for.
Request requestOf(const std::vector<std::string>& arguments);

enum class Letters { capitals, asTyped };

/// The configuration path from the program's arguments (without the program
/// name): the arguments joined by blanks, leading blanks dropped, cut at the
/// first CR or NUL, in capitals or with its letters as typed.
TextValue commandTail(const std::vector<std::string>& arguments, Letters letters = Letters::capitals);

/// The arguments after --check.
std::vector<std::string> checkArguments(const std::vector<std::string>& arguments);
/// What a wrong command line is told, lines ended by LF.
std::string_view usageText();

/// The usage text, lines ended by LF.
std::string_view helpText();
/// The name, the version and the licence, lines ended by LF.
std::string_view versionText();

}  // namespace brisquen
