/*
 * Feeds caller records to an EntryExtraction and compares the fixed-layout entries it stores and
 * the failure codes it reports. The helper Extraction copies a record into the buffer, calls
 * analyseRecord and reads the entries back oldest first. Between records the extraction keeps its
 * last connect and log-off lines and the fields cut from them, so the order of the feeds decides
 * what a malformed record yields. Two further tests cover the screen row of the connect line and
 * the limit of 1000 entries.
 */
#include "callerlog/entryextraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace brisquen {
namespace {

using Record = std::vector<std::string>;

const TextValue blanks18(std::string(18, ' '));

// The rig must stay declared before the extraction: members are initialised in declaration order,
// and the extraction's initialiser takes the rig's trap and console.
struct Extraction {
  test::ConsoleRig rig;
  RecordBuffer records;
  EntryExtraction extraction{rig.trap, rig.console};

  // Lines are numbered from 1 and slot 0 is not written. The buffer is not cleared between feeds,
  // so lines of a longer earlier record stay behind the new ones and count alone marks the end.
  void feed(const Record& lines) {
    records.count = static_cast<SingleNumber>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) records.lines[i + 1] = lines[i];
    extraction.analyseRecord(records, blanks18);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> all;
    for (int s = 1; s <= extraction.entries().count(); ++s) all.push_back(extraction.entries().at(s).str());
    return all;
  }
};

const std::string janeConnect = "  JANE SAMPLE called on 03-17-93 at 14:05 at 9600 baud.";
const std::string janeLogoff = "  JANE SAMPLE off at 14:31";
// Seven blanks and a name field of 20, then date (8), on time (5), off time (5) and speed (10),
// each after three blanks: 7 + 20 + 8 + 5 + 5 + 10 + 4 * 3 = 67.
const std::string janeEntry = "       JANE SAMPLE            03-17-93   14:05   14:31   9600 baud.";
const std::string closing = "------------------------------";

TEST(EntryExtraction, BuildsTheFixedLayoutLine) {
  Extraction x;
  x.feed({janeConnect, "  Read 4 messages", janeLogoff, closing});
  ASSERT_EQ(janeEntry.size(), 67u);
  EXPECT_EQ(x.entries(), std::vector<std::string>{janeEntry});
  EXPECT_EQ(x.extraction.entryCount(), 1.0f);
  EXPECT_TRUE(x.rig.codes().empty());
  // Row 20 gets the connect line and 18 blanks; the stream gets it here.
  EXPECT_EQ(x.rig.sink.bytes(), janeConnect + std::string(18, ' ') + "\r\n");
}

struct MalformedCase {
  const char* what;
  // Fed in order to one extraction; the earlier records set up what the last one can carry over.
  std::vector<Record> records;
  std::vector<std::string> entries;
  std::vector<int> codes;
};

// A record that lacks a marker line is judged with the line kept from before. An entry is added
// when both lines agree in their first four bytes, leading blanks included: "  Xcalled" and "  Xc
// off" agree on "  Xc", and JANET passes for JANE because both begin "  JA".
TEST(EntryExtraction, CarriesOverWhatAMalformedRecordLacks) {
  const std::string bob = "  BOB STONE called on 04-01-93 at 09:10 at 2400 baud.";
  const std::string bobOff = "  BOB STONE off at 09:40";
  const std::string bobEntry = "       BOB STONE              04-01-93   09:10   09:40   2400 baud.";
  // The expected names fit 18 blanks being appended, the text cut to 22 bytes and its first two
  // dropped. A one-letter name gives 3 + 18 - 2 = 19 bytes, not 20. Without 'alled' the kept field
  // loses two more, 20 - 2 = 18, and JANE SAMPLE becomes NE SAMPLE. The date is eight bytes from
  // two before the first hyphen, hence "RY-ANN c"; the speed is the last ten bytes, hence "4400
  // baud.". With nothing kept, the fields are empty and 7 + 4 * 3 = 19 blanks remain.
  const MalformedCase cases[] = {
      {"no marker line seen yet", {{closing}}, {std::string(19, ' ')}, {5, 5, 5}},
      {"neither marker after a good entry",
       {{janeConnect, janeLogoff, closing}, {"  nothing", closing}},
       {janeEntry, janeEntry},
       {}},
      {"only a log-off line that agrees",
       {{janeConnect, janeLogoff, closing}, {"  JANE SAMPLE off at 15:00", closing}},
       {janeEntry, "       JANE SAMPLE            03-17-93   14:05   15:00   9600 baud."},
       {}},
      {"only a log-off line of another caller",
       {{janeConnect, janeLogoff, closing}, {bobOff, closing}},
       {janeEntry},
       {}},
      {"only a connect line of another caller", {{janeConnect, janeLogoff, closing}, {bob, closing}}, {janeEntry}, {}},
      {"only a connect line that agrees",
       {{bob, bobOff, closing}, {"  BOB STONE called on 04-02-93 at 10:00 at 2400 baud.", closing}},
       {bobEntry, "       BOB STONE              04-02-93   10:00   09:40   2400 baud."},
       {}},
      {"first four bytes differ", {{bob, janeLogoff, closing}}, {}, {}},
      {"two callers sharing four bytes",
       {{"  JANET called on 01-02-93 at 01:02 at 1200 baud.", janeLogoff, closing}},
       {"       JANET                  01-02-93   01:02   14:31   1200 baud."},
       {}},
      {"no hyphen keeps the date",
       {{janeConnect, janeLogoff, closing},
        {"  JANE SAMPLE called on 03/18/93 at 16:00 at 9600 baud.", janeLogoff, closing}},
       {janeEntry, "       JANE SAMPLE            03-17-93   16:00   14:31   9600 baud."},
       {5}},
      {"hyphen in the name",
       {{"  MARY-ANN called on 03-17-93 at 14:05 at 9600 baud.", "  MARY-ANN off at 14:31", closing}},
       {"       MARY-ANN               RY-ANN c   14:05   14:31   9600 baud."},
       {}},
      {"no 'alled' after a full name",
       {{janeConnect, janeLogoff, closing},
        {"  JANE SAMPLE rang on 03-18-93 at 16:00 at 9600 baud.", janeLogoff, closing}},
       {janeEntry, "       NE SAMPLE            03-18-93   16:00   14:31   9600 baud."},
       {5}},
      {"'alled' at position 2",
       {{"called on 03-17-93 at 14:05 at 9600 baud.", "callf at 14:31", closing}},
       {std::string(7 + 16, ' ') + "   03-17-93   14:05   14:31   9600 baud."},
       {}},
      {"'alled' at position 5",
       {{"  Xcalled on 03-17-93 at 14:05 at 9600 baud.", "  Xc off at 14:31", closing}},
       {"       X" + std::string(18, ' ') + "   03-17-93   14:05   14:31   9600 baud."},
       {}},
      {"no colon keeps the on time",
       {{janeConnect, janeLogoff, closing},
        {"  JANE SAMPLE called on 03-18-93 at 1600 at 9600 baud.", janeLogoff, closing}},
       {janeEntry, "       JANE SAMPLE            03-18-93   14:05   14:31   9600 baud."},
       {5}},
      {"a speed longer than ten bytes",
       {{"  JANE SAMPLE called on 03-17-93 at 14:05 at 14400 baud.", janeLogoff, closing}},
       {"       JANE SAMPLE            03-17-93   14:05   14:31   4400 baud."},
       {}},
      {"a connect line shorter than ten bytes",
       {{"  J aud.", "  J off at 1", closing}},
       {"       "
        "   "
        "   "
        "   1   "
        "  J aud."},
       {5, 5, 5}},
      {"a log-off line ending at 'f at'",
       {{janeConnect, "  JANE SAMPLE off at", closing}},
       {"       JANE SAMPLE            03-17-93   14:05      9600 baud."},
       {}},
      {"capitals mark nothing",
       {{"  JANE SAMPLE CALLED ON 03-17-93 AT 14:05 AT 9600 BAUD.", "  JANE SAMPLE OFF AT 14:31", closing}},
       {std::string(19, ' ')},
       {5, 5, 5}},
      {"the last of several connect lines", {{bob, janeConnect, janeLogoff, closing}}, {janeEntry}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new extraction for each case keeps lines and fields of one case out of the next. A field
    // that cannot be cut is reported as code 5 and the entry is still added, so both lists are
    // compared.
    Extraction x;
    for (const auto& record : c.records) x.feed(record);
    EXPECT_EQ(x.entries(), c.entries);
    EXPECT_EQ(x.rig.codes(), c.codes);
  }
}

TEST(EntryExtraction, ShowsTheConnectLineOnRow20) {
  Console console(80, 25, nullptr, nullptr);
  FailureTrap trap(console);
  RecordBuffer records;
  EntryExtraction extraction(trap, console);
  // At 134 bytes the connect line is wider than the 80-column screen. Row 20 must hold its first
  // 78 bytes and two blanks, and the cursor must end at the start of row 21.
  const std::string longLine = "  " + std::string(90, 'L') + " called on 03-17-93 at 14:05 at 9600 baud.";
  records.lines[1] = longLine;
  records.lines[2] = "  " + std::string(90, 'L') + " off at 14:31";
  records.lines[3] = closing;
  records.count = 3;
  extraction.analyseRecord(records, blanks18);
  EXPECT_EQ(console.screen().rowText(20), longLine.substr(0, 78) + "  ");
  EXPECT_EQ(console.screen().row(), 21);
  EXPECT_EQ(console.screen().column(), 1);
}

TEST(EntryExtraction, KeepsTheNewestThousandEntries) {
  Extraction x;
  for (int i = 1; i <= 1005; ++i) {
    const std::string name = "  C" + std::to_string(i);
    x.feed({name + " called on 01-01-93 at 00:00 at 9600 baud.", name + " off at 00:01", closing});
  }
  // Of 1005 entries the five oldest are dropped, so C6 comes first and C1005 last. Each compared
  // prefix is seven blanks and five name bytes, which tells C6 from C600.
  const auto all = x.entries();
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(x.extraction.entryCount(), 1000.0f);
  EXPECT_EQ(all.front().substr(0, 12), "       C6   ");
  EXPECT_EQ(all.back().substr(0, 12), "       C1005");
}

}  // namespace
}  // namespace brisquen
