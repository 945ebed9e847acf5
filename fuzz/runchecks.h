// What every fuzzed run must leave behind, whatever file system it ran on:
// both bulletins framed by their head and closing bytes, listing exactly the
// newest entries built, newest first.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/mainsequence.h"

namespace fuzzcheck {

class DropSink : public brisquen::ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

[[noreturn]] inline void fail(const char* what, int line) {
  std::fprintf(stderr, "broken: %s (line %d)\n", what, line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fuzzcheck::fail(#ok, __LINE__))

inline bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
inline bool endsWith(const std::string& s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

/// True when a file with these bytes must never be replaced by a bulletin: its
/// first 15001 bytes hold a caller record's mark and it does not begin as a
/// bulletin does.
inline bool isCallerLog(const std::string& bytes) {
  const std::string head = bytes.substr(0, 15001);
  std::string_view start = head;
  if (startsWith(head, "\x03\r\n")) start.remove_prefix(3);
  if (start.substr(0, 2) == "\x0c\x02" || start.substr(0, 5) == "\x1b[2J\x02") return false;
  return head.find("CALLER #") != std::string::npos;
}

/// Configuration lines 1, 5 and 6 from the fuzzer's bytes, split at bytes 0xFD,
/// with the bytes that would end a line or the file early made harmless.
inline void splitParts(const std::string& head, std::string (&parts)[3]) {
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = head.find('\xfd', at);
    parts[i] = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? head.size() : end + 1;
    for (auto& b : parts[i]) {
      if (b == '\r' || b == '\x1a') b = '.';
    }
    if (!parts[i].empty() && parts[i].back() == '\n') parts[i] += '.';  // a CR after an LF is no line end
  }
}

/// The two bulletins of a run whose configuration was read as written.
inline void checkBulletins(const brisquen::MainSequence& run, const std::string& plain, const std::string& colour) {
  const auto& c = run.configuration();
  const bool clear = c.clearSwitch.str() == "YES";
  const auto& t = run.texts();
  const std::string plainHead = std::string(clear ? "\x03\r\n" : "") + "\x0c\x02   " + c.bulletinTitle.str() + "\r\n" +
                                t.dashLine.str() + "\r\n" + t.columnHeader.str() + "\r\n" + t.dashLine.str() + "\r\n";
  check(startsWith(plain, plainHead));
  check(endsWith(plain, "\x05\x10\r\n"));
  check(startsWith(colour, std::string(clear ? "\x03\r\n" : "") + "\x1b[2J\x02"));
  check(endsWith(colour, "\x1b[0m\x05\x10\r\n"));

  // The listed entries, newest first: slots entries down to entries - (count - 1),
  // never below 1, that bound worked out in single precision as the run does it
  // (so a count just below a whole number can list one more where the entry
  // count is large enough to swallow the fraction).
  const auto& list = run.extraction().entries();
  const int entries = list.count();
  const float limit = static_cast<float>(entries) - (c.listCount - 1.0f);
  int listed = 0;
  for (int s = entries; s >= 1 && !(static_cast<float>(s) < limit); --s) ++listed;
  std::string body;
  for (int s = entries; s > entries - listed; --s) body += list.at(s).str() + "\r\n";
  check(plain == plainHead + body + "\x05\x10\r\n");
}

}  // namespace fuzzcheck
