#include "driver/commandline.h"

#include "buildinfo.h"

namespace brisquen {

Request requestOf(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return Request::run;
  const std::string& only = arguments.front();
  if (only == "--help" || only == "-h" || only == "/?") return Request::help;
  if (only == "--version") return Request::version;
  return Request::run;
}

std::string_view helpText() {
  return "Usage: brisquen CONFIGURATION-FILE\n"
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
         "  --help, -h, /?   this text\n"
         "  --version        the version and the licence\n";
}

std::string_view versionText() {
  return "brisquen " BRISQUEN_VERSION
         "\n"
         "Copyright (c) 2026 The brisquen developers\n"
         "MIT License: free to use, copy, change and pass on; no warranty.\n";
}

}  // namespace brisquen
