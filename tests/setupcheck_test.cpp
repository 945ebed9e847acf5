// The setup check: what it says of a board, that it writes nothing, and that
// it names every code a run on the same board reports.
#include "driver/setupcheck.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "prim/dryrunfilesystem.h"
#include "support/memoryfilesystem.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::callerRecord;
using test::configText;

// The opening line is no record, so the records 1 to n stay countable although the check skips a
// log's first line.
std::string logOf(int records) {
  std::string log = "first line of the log\r\n";
  for (int i = 1; i <= records; ++i)
    log += callerRecord(i, "CALLER " + std::to_string(i), "12-01-26", "10:00", "10:30");
  return log;
}

// Drops each '\r' wherever it stands, so "a\r\nb" becomes "a\nb".
std::string lfOnly(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// The log is stored as CALLERS.LOG whatever the lines say, so a case can name a log that is not
// there.
std::map<std::string, std::string> board(const std::vector<std::string>& lines, const std::string& log = logOf(3)) {
  return {{"BOARD.CFG", configText(lines)}, {"CALLERS.LOG", log}};
}

const std::vector<std::string> usual = {"Riverside", "CALLERS.LOG", "PLAIN.TXT", "COLOUR.ANS", "10", "YES"};

// Lines count from 1, so with(2, x) replaces lines[1]; a line of 0 or above 6 would index outside
// the vector.
std::vector<std::string> with(std::size_t line, const std::string& value) {
  std::vector<std::string> lines = usual;
  lines[line - 1] = value;
  return lines;
}

// One board with the verdict expected of it; each phrase in says must turn up somewhere in the
// report.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;
  bool good;
  std::vector<std::string> says;
};

std::string allOf(const SetupReport& report) {
  std::string text;
  for (const std::string& line : report.lines) text += line + "\n";
  return text;
}

// Each case is laid out on two separate disks: the check looks at one through a dry run, the
// program really runs on the other, and the codes of both must agree.
TEST(SetupCheck, SaysWhatARunWouldMeetAndNamesEveryCodeItReports) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes: all 10 bytes are stored, where a plain literal
  // would end after the third.
  const std::string utf16 = "\xff\xfeR\0i\0\r\0\n\0"s;
  const Case cases[] = {
      {"a good board", board(usual), true, {"All is well", "lists 3 callers", "holds 3 whole records"}},
      {"a board of one record, on its first line",
       board(usual, callerRecord(1, "FIRST", "12-01-26", "10:00", "10:30")),
       false,
       {"skips the first line", "no whole record", "lists no caller"}},
      {"a typo in the configuration's name", {{"BORD.CFG", configText(usual)}}, false, {"cannot be read", "53"}},
      {"a configuration with LF line ends",
       {{"BOARD.CFG", lfOnly(configText(usual))}, {"CALLERS.LOG", logOf(3)}},
       false,
       {"LF alone", "sed -i", "62"}},
      {"a log with LF line ends", board(usual, lfOnly(logOf(3))), false, {"LF alone", "no whole record"}},
      {"a blank after the log's name", board(with(2, "CALLERS.LOG ")), false, {"ends in a blank", "53"}},
      {"a count that is no number", board(with(5, "ten")), false, {"not a plain number", "lists no caller"}},
      {"yes for YES", board(with(6, "yes")), true, {"Only YES exactly"}},
      {"a bulletin naming the log", board(with(3, "CALLERS.LOG")), false, {"Would not be written", "75"}},
      {"a bulletin in a missing folder", board(with(4, "GONE/COLOUR.ANS")), false, {"76"}},
      {"a comment on top",
       board({"# my board", "Riverside", "CALLERS.LOG", "PLAIN.TXT", "COLOUR.ANS", "10"}),
       false,
       {"looks like a comment"}},
      {"a configuration in UTF-16", {{"BOARD.CFG", utf16}}, false, {"UTF-16", "62"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem checked;
    test::MemoryRun real;
    for (const auto& [path, bytes] : c.files) {
      checked.addFile(path, bytes);
      real.fs.addFile(path, bytes);
    }
    // Taken before the check, to be compared with the names left after it.
    const std::vector<std::string> before = checked.files();
    SetupReport report;
    {
      // The inner block ends dry before the open handles are counted below.
      DryRunFileSystem dry(checked.disk());
      report = checkSetup(dry, "BOARD.CFG");
    }
    real.run();
    const std::string text = allOf(report);
    EXPECT_EQ(report.good, c.good) << text;
    EXPECT_EQ(report.codes, real.codes()) << text;
    for (const int code : real.codes()) EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << code;
    for (const std::string& phrase : c.says) EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\n" << text;
    // Nothing written, nothing left open.
    EXPECT_EQ(checked.files(), before);
    // An equal list of names would not show a file whose bytes had changed.
    for (const auto& [path, bytes] : c.files) EXPECT_EQ(checked.contents(path), bytes) << path;
    EXPECT_EQ(checked.openHandles(), 0u);
    for (const std::string& line : report.lines) EXPECT_LE(line.size(), 79u) << line;
  }
}

}  // namespace
}  // namespace brisquen
