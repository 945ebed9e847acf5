/*
 * Runs CallerLogReader over logs held in memory and checks which records it hands on, which error
 * codes it raises and what it prints. A run opens the log near its end, skips to the next line end
 * and scans on from there, and the record callback collects what the scan delivers. A record opens
 * after a line holding "CALLER #" in upper case and runs up to and including the next line holding
 * "---". Log sizes on both sides of a limit pin down where reading starts and how lengths round.
 */
#include "callerlog/callerlogreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memoryfilesystem.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using Record = std::vector<std::string>;

// Members are built from top to bottom, so what reader refers to has to stay declared above it.
// The callback captures this, so a copied Reader would still add its records to the original.
struct Reader {
  MemoryFileSystem fs;
  ChannelTable channels{fs};
  test::ConsoleRig rig;
  std::vector<Record> records;
  CallerLogReader reader{rig.trap, channels, rig.console, [this](const RecordBuffer& record) {
                           Record r;
                           // Lines are numbered from 1, and count is a float, hence the cast.
                           for (int i = 1; i <= static_cast<int>(record.count); ++i) r.push_back(record.line(i).str());
                           records.push_back(r);
                         }};

  void read(const std::string& log) {
    fs.addFile("CALLERS.LOG", log);
    readPath("CALLERS.LOG");
  }
  void readPath(const std::string& path) {
    reader.openLogTail(path);
    reader.skipPartialLine();
    reader.scanLog();
    // Runs even when the opening was refused, so closing a channel that is not open must do
    // nothing.
    channels.closeChannel(1);
  }
};

// A log of exactly size bytes whose only CR before the record is at byte cr.
std::string logWithCrAt(std::size_t size, std::size_t cr) {
  // The text through the closing line takes cr + 25 bytes, so size must be at least cr + 27, or
  // the filler length wraps round. For size 30000 and cr 15000 the filler is 14973 bytes.
  std::string log = std::string(cr - 1, 'a') + "\r\n" + "CALLER #7\r\n" + "closing ---\r\n";
  return log + std::string(size - log.size() - 2, 'z') + "\r\n";
}

TEST(CallerLogReader, ReadsOnlyTheTailOfALongLog) {
  // The record is seen when the CR stands at the start, lost when it stands one before:
  // then reading starts on its LF and the skip runs through the start line.
  const std::pair<std::size_t, std::size_t> starts[] = {{29999, 1}, {30000, 15000}, {30001, 15001}, {100000, 85000}};
  // From 30000 bytes on, reading starts at size minus 15000, so 100000 gives 85000. A log of 29999
  // bytes is read from byte 1.
  for (const auto& [size, start] : starts) {
    SCOPED_TRACE(size);
    Reader seen;
    seen.read(logWithCrAt(size, start));
    EXPECT_EQ(seen.records.size(), 1u);
    EXPECT_EQ(seen.reader.logLength(), static_cast<float>(size));
    // Byte 1 has none before it, and a cr of 0 would wrap cr - 1.
    if (start > 1) {
      Reader lost;
      lost.read(logWithCrAt(size, start - 1));
      EXPECT_TRUE(lost.records.empty());
    }
  }
}

struct FramingCase {
  const char* what;
  std::string log;
  std::vector<Record> records;
  float logEnded;
  std::vector<int> codes;
};

TEST(CallerLogReader, FramesRecords) {
  // The skip uses up the first line, which is why most logs open with a throwaway "x". A log
  // ending on a start line raises 62 on the next read and leaves slot 1 as it was: an old "---"
  // there is delivered as a record once more.
  const FramingCase cases[] = {
      {"start line as the very first line",
       "CALLER #1\r\nA\r\n---\r\nCALLER #2\r\nB\r\n---\r\n",
       {{"B", "---"}},
       0,
       {}},
      {"lower case starts nothing", "x\r\ncaller #12\r\nA\r\n---\r\n", {}, 0, {}},
      {"hyphens before any record", "x\r\n---\r\nCALLER #3\r\n---\r\n", {{"---"}}, 0, {}},
      {"two start lines", "x\r\nCALLER #1\r\nCALLER #2\r\nA\r\n---\r\n", {{"CALLER #2", "A", "---"}}, 0, {}},
      {"start line holding hyphens", "x\r\nCALLER #1 ---\r\nA\r\n--- end\r\n", {{"A", "--- end"}}, 0, {}},
      {"log ends inside a record", "x\r\nCALLER #1\r\nA\r\n---\r\nCALLER #2\r\nB\r\n", {{"A", "---"}}, 1, {}},
      {"log ends right after a closing line", "x\r\nCALLER #1\r\nA\r\n---", {{"A", "---"}}, 0, {}},
      {"start line last, old hyphens in slot 1", "x\r\nCALLER #1\r\n---\r\nCALLER #2\r\n", {{"---"}, {"---"}}, 0, {62}},
      {"start line last, nothing in slot 1", "x\r\nCALLER #1\r\n", {}, 1, {62}},
      {"empty log", "", {}, 0, {62, 62}},
      {"no CR at all", "CALLER #1 and more", {}, 0, {62}},
      {"only CR is the last byte", "CALLER #1\r", {}, 0, {62}},
      {"data ends at byte 26", "x\r\nCALLER #1\r\nA\r\n\x1a---\r\n", {}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.read(c.log);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.reader.logEnded(), c.logEnded);
    EXPECT_EQ(r.rig.codes(), c.codes);
  }
}

TEST(CallerLogReader, ShowsTheCallerNumberBeforeEveryLine) {
  const std::pair<std::string, std::string> numbers[] = {
      {"*** CALLER #1234 ***", "1234 "}, {"end CALLER #12", "12"}, {"#5 CALLER #77", "5 CAL"}};
  // The number shown is the five characters after the first # of the start line, or fewer if the
  // line ends. In "#5 CALLER #77" that # comes before the word, which gives "5 CAL".
  for (const auto& [start, number] : numbers) {
    Reader r;
    r.read("x\r\n" + start + "\r\nA\r\nB\r\nC\r\nD\r\n-----\r\n");
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "Caller #" + number + "\r\n";
    EXPECT_EQ(r.rig.sink.bytes(), expected);
  }
}

TEST(CallerLogReader, KeepsAHundredLinesOfALongRecord) {
  std::string log = "x\r\nCALLER #9\r\n";
  for (int i = 1; i <= 149; ++i) log += "line " + std::to_string(i) + "\r\n";
  Reader r;
  r.read(log + "---\r\n");
  ASSERT_EQ(r.records.size(), 1u);
  ASSERT_EQ(r.records[0].size(), 100u);
  EXPECT_EQ(r.records[0][98], "line 99");
  EXPECT_EQ(r.records[0][99], "---");
  EXPECT_EQ(r.reader.records().count, 0.0f);
}

TEST(CallerLogReader, ALogThatCannotBeOpenedEndsTheLoops) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"MISSING.LOG", {53, 52, 52, 52, 52, 52}},
      {"DIR", {75, 52, 52, 52, 52, 52}},
      {"", {52, 52, 52, 52, 52, 52}},
  };
  // The first code comes from the opening; the five 52s come from later steps on a channel that is
  // not open. An empty name gives 52 for the opening too.
  for (const auto& [path, codes] : cases) {
    SCOPED_TRACE(path);
    Reader r;
    r.fs.addFolder("DIR");
    r.readPath(path);
    EXPECT_EQ(r.rig.codes(), codes);
    EXPECT_TRUE(r.records.empty());
  }
}

TEST(CallerLogReader, RoundsTheLengthOfAHugeLogToSinglePrecision) {
  // 16777217 bytes round to 16777216: reading starts at byte 16762216, so 15002 bytes remain.
  std::string log(16777217 - 15002, 'a');
  // Without the rounding, reading would start one byte later, on the LF, and the skip would
  // swallow the start line.
  log += "\r\nCALLER #1\r\n---\r\n";
  log += std::string(16777217 - log.size() - 2, 'z') + "\r\n";
  Reader r;
  r.read(log);
  EXPECT_EQ(r.reader.logLength(), 16777216.0f);
  EXPECT_EQ(r.records.size(), 1u);  // the CR at the start position is the first byte read
}

TEST(CallerLogReader, ReadsOnlyTheTailOfAFiveGigabyteLog) {
  MemoryFileSystem memory;
  std::string tail = std::string(10000, 'x') + "\r\n";
  for (int i = 1; i <= 3; ++i) tail += test::callerRecord(i, "LATE " + std::to_string(i), "12-23-26", "23:00", "23:50");
  // Pads the front so that the tail is exactly 20000 bytes and the file ends at 5 GiB.
  tail = std::string(20000 - tail.size(), 'y') + tail;
  memory.addSparseFile("HUGE.LOG", (5LL << 30) - 20000, tail);
  test::FaultyFileSystem fs(memory);
  ChannelTable channels(fs);
  test::ConsoleRig rig;
  int records = 0;
  CallerLogReader reader(rig.trap, channels, rig.console, [&](const RecordBuffer&) { ++records; });
  reader.openLogTail("HUGE.LOG");
  reader.skipPartialLine();
  reader.scanLog();
  EXPECT_EQ(records, 3);
  // At most 15001 bytes lie between the start position and the end; one buffer more is allowed
  // for.
  EXPECT_LE(fs.bytesRead(), 15001 + ChannelTable::bufferSize);
  EXPECT_TRUE(rig.codes().empty());
}

}  // namespace
}  // namespace brisquen
