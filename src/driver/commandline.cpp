/*
 * Sorts the program's arguments into a request, supplies the fixed texts that answer help, version
 * and wrong command lines, and joins arguments into the configuration path. For a setup check,
 * checkArguments drops the option first, so that commandTail can join what is left. The functions
 * keep no state and open no file.
 */
#include "driver/commandline.h"

#include "buildinfo.h"

namespace brisquen {

Request requestOf(const std::vector<std::string>& arguments) {
  // Tested before the argument count, since a check takes a path that may itself arrive as several
  // arguments.
  if (!arguments.empty() && arguments.front() == "--check")
    return arguments.size() >= 2 ? Request::check : Request::wrong;
  // The options count only when they stand alone: "--help me" has two arguments, so it is a run on
  // a file of that name.
  if (arguments.size() != 1) return Request::run;
  const std::string& only = arguments.front();
  if (only == "--help" || only == "-h" || only == "/?") return Request::help;
  if (only == "--version") return Request::version;
  return Request::run;
}

std::vector<std::string> checkArguments(const std::vector<std::string>& arguments) {
  // Without this guard, begin() + 1 would step past the end of an empty vector.
  if (arguments.empty()) return {};
  return std::vector<std::string>(arguments.begin() + 1, arguments.end());
}

std::string_view usageText() {
  return "Usage: brisquen CONFIGURATION-FILE\n"
         "       brisquen --check CONFIGURATION-FILE\n"
         "Try brisquen --help.\n";
}

std::string_view helpText() {
  return "Usage: brisquen CONFIGURATION-FILE\n"
         "       brisquen --check CONFIGURATION-FILE\n"
         "\n"
         "Reads the end of a bulletin board's caller log and writes its last callers\n"
         "bulletin twice: as plain text and as an ANSI colour screen.\n"
         "\n"
         "The configuration file has six lines, each ended by CR LF:\n"
         "  1  the board's name\n"
         "  2  the caller log (only ever read)\n"
         "  3  the plain bulletin\n"
         "  4  the colour bulletin\n"
         "  5  how many callers to list\n"
         "  6  YES to begin both bulletins with a line holding byte 3\n"
         "\n"
         "Each failure shows as one \"error  NN \" line and the run goes on; the exit\n"
         "status is always 0. The codes and the rest are in the manual: man brisquen\n"
         "(on Windows, brisquen.txt beside the program).\n"
         "\n"
         "To set up a board, or to learn why a run went wrong, the setup check\n"
         "  brisquen --check CONFIGURATION-FILE\n"
         "reads the configuration and what it names as a run would, writes nothing,\n"
         "and says in plain words what it found and what a run would report (exit\n"
         "status 0 when all is well, 1 when not).\n"
         "\n"
         "  --check FILE     the setup check\n"
         "  --help, -h, /?   this text\n"
         "  --version        the version and the licence\n";
}

std::string_view versionText() {
  // BRISQUEN_VERSION must be a string literal, because it is joined to its neighbours when
  // compiled.
  return "brisquen " BRISQUEN_VERSION
         "\n"
         "Copyright (c) 2026 The brisquen developers\n"
         "MIT License: free to use, copy, change and pass on; no warranty.\n";
}

TextValue commandTail(const std::vector<std::string>& arguments, Letters letters) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  // When the tail is empty or all blanks this is npos, which is not below tail.size(), so the loop
  // is skipped and the path is empty. Blanks inside and at the end stay: " my file " becomes "MY
  // FILE ".
  std::size_t at = tail.find_first_not_of(' ');
  std::string path;
  for (; at < tail.size(); ++at) {
    const char c = tail[at];
    if (c == '\r' || c == '\0') break;
    // Only the ASCII letters a to z are changed, so the bytes of accented or UTF-8 letters pass
    // through as they are.
    path += (letters == Letters::capitals && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  // The platform caps a command line; so does a text.
  if (path.size() > TextValue::maxLength) path.resize(TextValue::maxLength);
  return TextValue(path);
}

}  // namespace brisquen
