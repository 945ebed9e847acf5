/*
 * Runs the bulletin writer over files held in memory and compares what it leaves behind byte for
 * byte. A Board builds a caller log and a configuration, and keeps the entry expected for each
 * record. A test may then replace files before it calls run(), and afterwards reads the plain and
 * colour bulletins, the screen and the failure codes. The expected text is put together from the
 * same few constants throughout, so a change of layout shows up in many tests at once.
 */
#include "bulletins/bulletinwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::callerRecord;
using test::configText;

const std::string dash = "   ---------------------------------------------------------------------";
const std::string header = "           Name                 Date     On at   Off at    Speed";
const std::string esc = "\x1b";

// Gives 67 bytes for an 8-byte date and 5-byte times: 7 blanks, the name padded to 20, three
// columns of 3 + 8, 3 + 5 and 3 + 5, and 13 for the speed. The name must not exceed 20 bytes, or
// the unsigned subtraction wraps round and the padding cannot be built.
std::string entryFor(const std::string& name, const std::string& date, const std::string& on, const std::string& off) {
  return "       " + name + std::string(20 - name.size(), ' ') + "   " + date + "   " + on + "   " + off +
         "   9600 baud.";
}

// A board whose log holds n records, CALLER 1 to n, and a line before them.
struct Board : test::MemoryRun {
  std::vector<std::string> entries;  // oldest first
  // Only lays the files out; nothing is run yet, so a test can still swap BOARD.CFG or add old
  // bulletins. The tail goes after the last whole record.
  explicit Board(int n, const std::string& count = "15", const std::string& clear = "YES",
                 const std::string& tail = "") {
    std::string log = "start of log\r\n";
    for (int i = 1; i <= n; ++i) {
      // Record i lands in entries[i - 1]. The date takes only the last digit of i, which keeps it
      // at 8 bytes.
      const std::string name = "CALLER NUMBER " + std::to_string(i);
      log += callerRecord(i, name, "12-0" + std::to_string(i % 10) + "-26", "10:00", "10:30");
      entries.push_back(entryFor(name, "12-0" + std::to_string(i % 10) + "-26", "10:00", "10:30"));
    }
    fs.addFile("CALLERS.LOG", log + tail);
    fs.addFile("BOARD.CFG", configText({"Riverside", "CALLERS.LOG", "PLAIN.TXT", "COLOUR.ANS", count, clear}));
  }
  std::string plain() const { return fs.contents("PLAIN.TXT"); }
  std::string colour() const { return fs.contents("COLOUR.ANS"); }
};

const std::string title = std::string(18, ' ') + "Riverside's Last 15 Callers";

TEST(BulletinWriter, WritesBothLayoutsNewestFirst) {
  Board b(2);
  b.run();
  EXPECT_TRUE(b.codes().empty());
  EXPECT_EQ(b.plain(), "\x03\r\n\x0c\x02   " + title + "\r\n" + dash + "\r\n" + header + "\r\n" + dash + "\r\n" +
                           b.entries[1] + "\r\n" + b.entries[0] + "\r\n\x05\x10\r\n");
  EXPECT_EQ(b.colour(), "\x03\r\n" + esc + "[2J\x02" + esc + "[32;40;1m   " + title + "\r\n" + esc + "[37;40;0m" +
                            dash + "\r\n" + esc + "[36;40;1m" + header + "\r\n" + esc + "[37;40;0m" + dash + "\r\n" +
                            esc + "[31;40;1m" + b.entries[1] + "\r\n" + esc + "[37;40;1m" + b.entries[0] + "\r\n" +
                            esc + "[0m\x05\x10\r\n");
  // Each size from the layout: the fixed bytes, the title, and per entry 67 bytes
  // and a line end (and in colour a 10-byte colour code).
  const std::size_t t = title.size();
  // With the 45-byte title this is 228 + 45 + 138 = 411. The 228 includes the three bytes of the
  // byte-3 line, so it holds only when the clear field is "YES".
  EXPECT_EQ(b.plain().size(), 228 + t + 2 * (67 + 2));
  EXPECT_EQ(b.colour().size(), 275 + t + 2 * (67 + 12));
  // And the screen copy, after the banner.
  const std::string screen = b.screen();
  // The screen copy has the same lines but none of the control bytes: the title follows the banner
  // directly.
  EXPECT_NE(screen.find("writing output files...\r\n   " + title + "\r\n" + dash + "\r\n" + header + "\r\n" + dash +
                        "\r\n" + b.entries[1] + "\r\n" + b.entries[0] + "\r\n"),
            std::string::npos);
}

// Works for either bulletin, as both have the same line structure. It needs the whole head and the
// closing line to be there; with fewer lines the two iterators would cross.
std::vector<std::string> listed(const std::string& plain) {
  const auto lines = test::splitLines(plain);
  // Head: the optional byte-3 line and four header lines; tail: the closing line.
  const std::size_t head = lines.front() == "\x03" ? 5 : 4;
  return std::vector<std::string>(lines.begin() + static_cast<long>(head), lines.end() - 1);
}

TEST(BulletinWriter, ListsAtMostTheCount) {
  struct Case {
    const char* count;
    int entries;
    std::vector<int> listed;  // record numbers, newest first
  };
  // A count that is no number, empty, zero or negative lists nothing, and a fraction adds no
  // entry: 2.5 gives two, 0.9 none. A huge count such as 1E30 is bounded by the records there are.
  const Case cases[] = {
      {"15", 2, {2, 1}}, {"3", 5, {5, 4, 3}}, {"0", 3, {}},           {"-3", 3, {}}, {"", 3, {}},
      {"ten", 3, {}},    {"2.5", 5, {5, 4}},  {"1E30", 3, {3, 2, 1}}, {"1", 0, {}},  {"0.9", 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " of " + std::to_string(c.entries));
    Board b(c.entries, c.count, "no");
    b.run();
    std::vector<std::string> expected;
    for (const int n : c.listed) expected.push_back(b.entries[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(listed(b.plain()), expected);
    EXPECT_EQ(b.plain().substr(0, 2), "\x0c\x02");  // no byte-3 line without "YES"
  }
}

TEST(BulletinWriter, OnlyExactlyYesClearsTheScreen) {
  for (const char* clear : {"yes", "YES ", "", " YES"}) {
    Board b(1, "15", clear);
    b.run();
    EXPECT_EQ(b.plain().substr(0, 2), "\x0c\x02");
    // The colour bulletin has its own clear sequence whatever the field says; only the byte-3 line
    // before it depends on "YES".
    EXPECT_EQ(b.colour().substr(0, 5), esc + "[2J\x02");
  }
}

TEST(BulletinWriter, ALogEndedInsideARecordStartsWithWhite) {
  // The tail opens a record that never finishes. It is not listed, yet it shifts the alternation
  // of colours by one: the newest entry, red in the first test, is white here.
  Board b(3, "15", "YES", "CALLER #99\r\n  HALF called on\r\n");
  b.run();
  const auto colourLines = listed(b.colour());
  ASSERT_EQ(colourLines.size(), 3u);
  EXPECT_EQ(colourLines[0], esc + "[37;40;1m" + b.entries[2]);
  EXPECT_EQ(colourLines[1], esc + "[31;40;1m" + b.entries[1]);
  EXPECT_EQ(colourLines[2], esc + "[37;40;1m" + b.entries[0]);
}

TEST(BulletinWriter, OneBulletinFailingLeavesTheOtherWhole) {
  Board alone(2);
  alone.run();

  Board same(2);
  // Both bulletins name one file. The plain one has it open already, so the second open fails and
  // the first must come out as if it were alone.
  same.fs.addFile("BOARD.CFG", configText({"Riverside", "CALLERS.LOG", "PLAIN.TXT", "PLAIN.TXT", "15", "YES"}));
  same.run();
  // 55 for the open, then one 52 for each step meant for channel 2: 2 entries + 7.
  std::vector<int> expected{55};
  expected.insert(expected.end(), 9, 52);
  EXPECT_EQ(same.codes(), expected);
  EXPECT_EQ(same.plain(), alone.plain());

  Board missing(2);
  missing.fs.addFile("BOARD.CFG",
                     configText({"Riverside", "CALLERS.LOG", "NOFOLDER/PLAIN.TXT", "COLOUR.ANS", "15", "YES"}));
  missing.run();
  // Only the code of the failed open differs; the nine steps that follow on the unopened channel
  // fail as before.
  expected[0] = 76;
  EXPECT_EQ(missing.codes(), expected);
  EXPECT_EQ(missing.colour(), alone.colour());
  EXPECT_EQ(missing.fs.openHandles(), 0u);
}

TEST(BulletinWriter, NeverWritesTheCallerLogOrTheConfiguration) {
  Board b(2);
  const std::string log = b.fs.contents("CALLERS.LOG");
  const std::string config = configText({"Riverside", "CALLERS.LOG", "CALLERS.LOG", "BOARD.CFG", "15", ""});
  b.fs.addFile("BOARD.CFG", config);
  b.run();
  std::vector<int> expected{75, 75};  // each open, then the steps of both channels
  // Six fixed steps here, not seven, because the empty clear field leaves out the byte-3 line: 2 *
  // (2 + 6) = 16 codes after the two for the opens.
  expected.insert(expected.end(), 2 * (2 + 6), 52);
  EXPECT_EQ(b.codes(), expected);
  EXPECT_EQ(b.fs.contents("CALLERS.LOG"), log);
  EXPECT_EQ(b.fs.contents("BOARD.CFG"), config);
}

TEST(BulletinWriter, ReplacesLongerOldBulletins) {
  Board b(1);
  b.fs.addFile("PLAIN.TXT", std::string(5000, 'o'));
  b.fs.addFile("COLOUR.ANS", std::string(5000, 'o'));
  b.run();
  // A lone 'o' can be looked for because no text of this plain bulletin has a small one; a remnant
  // of the old 5000 bytes would show.
  EXPECT_EQ(b.plain().find('o'), std::string::npos);
  EXPECT_EQ(b.colour().find("ooo"), std::string::npos);
  EXPECT_EQ(b.plain().size(), 228 + title.size() + 69);
}

TEST(BulletinWriter, AnEmptyTitleLeavesTheThreeBlanks) {
  Board b(0);
  // An 80-byte board name makes the title fail with 5. The run goes on with an empty title, so its
  // line is still written.
  b.fs.addFile("BOARD.CFG", configText({std::string(80, 'B'), "CALLERS.LOG", "PLAIN.TXT", "COLOUR.ANS", "15", ""}));
  b.run();
  EXPECT_EQ(b.codes(), std::vector<int>{5});
  EXPECT_EQ(b.plain().substr(0, 7), "\x0c\x02   \r\n");
  EXPECT_EQ(b.colour().substr(0, 20), esc + "[2J\x02" + esc + "[32;40;1m   \r\n");
}

TEST(BulletinWriter, KeepsTheNewestOfMoreThanAThousandCallers) {
  // Tiny records repeat the last caller's entry; the log stays under 30000 bytes, read whole.
  const std::string tiny = "CALLER #\r\n---\r\n";
  std::string log = "x\r\n" + callerRecord(1, "OLD CALLER", "01-01-26", "01:00", "01:10");
  for (int i = 0; i < 1100; ++i) log += tiny;
  log += callerRecord(2, "NEW CALLER", "02-02-26", "02:00", "02:10");
  for (int i = 0; i < 5; ++i) log += tiny;
  ASSERT_LT(log.size(), 30000u);
  test::MemoryRun r;
  r.fs.addFile("L", log);
  // The count of 2000 is above the 1000 entries kept, so the list is cut by that limit and not by
  // the configuration.
  r.fs.addFile("BOARD.CFG", configText({"B", "L", "P", "C", "2000", ""}));
  r.run();
  EXPECT_EQ(r.sequence.extraction().entryCount(), 1000.0f);
  const auto lines = listed(r.fs.contents("P"));
  ASSERT_EQ(lines.size(), 1000u);
  const std::string newest = entryFor("NEW CALLER", "02-02-26", "02:00", "02:10");
  const std::string older = entryFor("OLD CALLER", "01-01-26", "01:00", "01:10");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), newest), 6);
  EXPECT_EQ(lines[0], newest);
  EXPECT_EQ(lines[6], older);
  EXPECT_EQ(lines[999], older);
}

}  // namespace
}  // namespace brisquen
