// Fuzzes a whole run: one input is a configuration and a caller log, run through
// the main sequence on an in-memory file system with no display. What must
// always hold: the run ends; both bulletins begin with their head bytes and end
// with their closing line; what they list is the newest entries built, newest
// first; no other file is made, the inputs are unchanged, nothing stays open.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/mainsequence.h"
#include "prim/memoryfilesystem.h"

namespace {

class DropSink : public brisquen::ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

void fail(const char* what, int line) {
  std::fprintf(stderr, "broken: %s (line %d)\n", what, line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(#ok, __LINE__))

bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
bool endsWith(const std::string& s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

}  // namespace

// Input: configuration lines 1, 5 and 6, a byte 0xFF, then the caller log; or, when
// the input starts with 0xFE, a whole configuration file, a byte 0xFF and the log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  std::string head = input.substr(0, split);
  const std::string log = split == std::string::npos ? std::string() : input.substr(split + 1);
  const bool wholeConfig = !head.empty() && head[0] == '\xfe';

  std::string config;
  if (wholeConfig) {
    config = head.substr(1);
  } else {
    // head holds the board name, the count and the clear switch, split at bytes 0xFD.
    std::string parts[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t end = head.find('\xfd', at);
      parts[i] = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? head.size() : end + 1;
      for (auto& b : parts[i]) {
        if (b == '\r' || b == '\x1a') b = '.';  // these would end the line or the file early
      }
      if (!parts[i].empty() && parts[i].back() == '\n') parts[i] += '.';  // a CR after an LF is no line end
    }
    config = parts[0] + "\r\nLOG\r\nPLAIN\r\nCOLOUR\r\n" + parts[1] + "\r\n" + parts[2] + "\r\n";
  }

  brisquen::MemoryFileSystem fs;
  fs.addFile("BOARD.CFG", config);
  fs.addFile("LOG", log);
  DropSink sink;
  brisquen::Console console(80, 25, nullptr, &sink);
  brisquen::MainSequence run(console, fs, nullptr);
  run.run("BOARD.CFG");

  const auto& c = run.configuration();
  check(fs.openHandles() == 0);
  check(fs.contents("BOARD.CFG") == config);
  // The log read this run is never written; a log the configuration did not name may be.
  if (c.callerLogPath.str() == "LOG") check(fs.contents("LOG") == log);
  for (const auto& path : fs.files()) {
    check(path == "BOARD.CFG" || path == "LOG" || path == c.plainBulletinPath.str() ||
          path == c.colourBulletinPath.str());
  }
  if (wholeConfig) return 0;

  check(c.plainBulletinPath.str() == "PLAIN" && c.colourBulletinPath.str() == "COLOUR");
  const std::string plain = fs.contents("PLAIN");
  const std::string colour = fs.contents("COLOUR");
  const bool clear = c.clearSwitch.str() == "YES";
  const auto& t = run.texts();
  const std::string plainHead = std::string(clear ? "\x03\r\n" : "") + "\x0c\x02   " + c.bulletinTitle.str() +
                                "\r\n" + t.dashLine.str() + "\r\n" + t.columnHeader.str() + "\r\n" +
                                t.dashLine.str() + "\r\n";
  check(startsWith(plain, plainHead));
  check(endsWith(plain, "\x05\x10\r\n"));
  check(startsWith(colour, std::string(clear ? "\x03\r\n" : "") + "\x1b[2J\x02"));
  check(endsWith(colour, "\x1b[0m\x05\x10\r\n"));

  // The listed entries: the newest min(entries, whole part of the count), newest first.
  const auto& list = run.extraction().entries();
  const int entries = list.count();
  const double count = std::floor(static_cast<double>(c.listCount));
  const int listed = count < 1 ? 0 : (count >= entries ? entries : static_cast<int>(count));
  std::string body;
  for (int s = entries; s > entries - listed; --s) body += list.at(s).str() + "\r\n";
  check(plain == plainHead + body + "\x05\x10\r\n");
  check(fs.hasFile("PLAIN") && fs.hasFile("COLOUR"));
  return 0;
}
