// CommandLine: what a command line asks for. A lone --help, -h or /? asks for
// the usage text and a lone --version for the version; both are printed, and
// nothing is read or written. Any other command line, the empty one too, is
// the configuration path (see configuration.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisquen {

enum class Request { run, help, version };

/// What the arguments (without the program's name) ask for.
Request requestOf(const std::vector<std::string>& arguments);

/// The usage text, lines ended by LF.
std::string_view helpText();
/// The name, the version and the licence, lines ended by LF.
std::string_view versionText();

}  // namespace brisquen
