// Fuzzes a whole run: one input is a configuration and a caller log, run through
// the main sequence on an in-memory file system with no display. What must
// always hold: the run ends; both bulletins begin with their head bytes and end
// with their closing line; what they list is the newest entries built, newest
// first; no other file is made, the inputs are unchanged, nothing stays open;
// and no file that holds a caller log is ever written, whatever the
// configuration names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runchecks.h"
#include "support/memoryfilesystem.h"

// Input: configuration lines 1, 5 and 6, a byte 0xFF, then the caller log; or, when
// the input starts with 0xFE, a whole configuration file, a byte 0xFF and the log.
// Beside them lies OLDLOG, a caller log that no configuration should name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  std::string head = input.substr(0, split);
  const std::string log = split == std::string::npos ? std::string() : input.substr(split + 1);
  const bool wholeConfig = !head.empty() && head[0] == '\xfe';
  const std::string oldLog = "old\r\n**** CALLER #1 ****\r\n";

  std::string config;
  if (wholeConfig) {
    config = head.substr(1);
  } else {
    std::string parts[3];
    fuzzcheck::splitParts(head, parts);
    config = parts[0] + "\r\nLOG\r\nPLAIN\r\nCOLOUR\r\n" + parts[1] + "\r\n" + parts[2] + "\r\n";
  }

  brisquen::MemoryFileSystem fs;
  fs.addFile("BOARD.CFG", config);
  fs.addFile("LOG", log);
  fs.addFile("OLDLOG", oldLog);
  fuzzcheck::DropSink sink;
  brisquen::Console console(80, 25, nullptr, &sink);
  brisquen::MainSequence run(console, fs, nullptr);
  run.run("BOARD.CFG");

  const auto& c = run.configuration();
  check(fs.openHandles() == 0);
  check(fs.contents("BOARD.CFG") == config);
  check(fs.contents("OLDLOG") == oldLog);
  // The log read this run is never written; another log holding a record neither.
  if (c.callerLogPath.str() == "LOG" || fuzzcheck::isCallerLog(log)) check(fs.contents("LOG") == log);
  for (const auto& path : fs.files()) {
    check(path == "BOARD.CFG" || path == "LOG" || path == "OLDLOG" || path == c.plainBulletinPath.str() ||
          path == c.colourBulletinPath.str());
  }
  if (wholeConfig) return 0;

  check(c.plainBulletinPath.str() == "PLAIN" && c.colourBulletinPath.str() == "COLOUR");
  check(fs.hasFile("PLAIN") && fs.hasFile("COLOUR"));
  fuzzcheck::checkBulletins(run, fs.contents("PLAIN"), fs.contents("COLOUR"));
  return 0;
}
