// Runs the built program on real files and compares what it writes byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/banner.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::configText;
using test::ExampleBoard;
using test::readFile;
using test::reportedCodes;
using test::runProgram;
using test::splitLines;
using test::TempDir;

const std::string fixtures = test::sourceFile("tests/fixtures/");
const std::string examples = test::sourceFile("examples/");

// Lets a test show that a file was not even rewritten with the same bytes.
std::filesystem::file_time_type modified(const std::string& path) { return std::filesystem::last_write_time(path); }

TEST(EndToEnd, TheExampleBoard) {
  ExampleBoard board;
  // Taken before the run, because the log must keep both its bytes and its time: the program may
  // only read it.
  const auto logTime = modified(board.dir.file("callers.log"));
  const auto result = runProgram(board.dir.path(), {"board.cfg"});
  EXPECT_EQ(result.exitStatus, 0);
  board.expectBulletinsWhole();
  std::string screen = readFile(fixtures + "example.screen");
  // The stored screen holds a phone number of 14 characters. It is exchanged for the one the
  // banner really shows, so the comparison holds whatever number was built in.
  screen.replace(screen.find("(555) 555-0100"), 14, std::string(bannerPhone()));
  EXPECT_EQ(result.output, screen);
  EXPECT_EQ(board.dir.read("callers.log"), readFile(examples + "callers.log"));
  EXPECT_EQ(modified(board.dir.file("callers.log")), logTime);
}

// Bulletin lines end in CR LF on every system, unlike the help text, which uses the system's own
// line end.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(EndToEnd, TheExampleBoardConfiguredOtherwise) {
  // Each variant's bulletins follow from the example's: the same head, another count
  // in the title, the listed entries cut, the colours started over, the byte-3 line dropped.
  const auto plainLines = splitLines(readFile(fixtures + "example.txt"));
  const auto colourLines = splitLines(readFile(fixtures + "example.ans"));
  // The example log has eleven entries and the fixture lists the ten newest, so the eleventh has
  // to be spelled out here for the count of 100.
  const std::string oldest = "       MARCUS OKAFOR          12-18-26   09:47   10:05   9600 baud.";
  const std::string red = "\x1b[31;40;1m", white = "\x1b[37;40;1m";
  struct Case {
    const char* what;
    const char* count;
    const char* clear;
    int listed;
    bool whiteFirst;  // the log ends inside a record
    const char* titleCount;
  };
  // The switch must be YES in capitals: "yes" counts as not set. A count of 2.5 lists two entries
  // yet keeps its fraction in the title, and 0 or less lists none.
  const Case cases[] = {
      {"without YES", "10", "yes", 10, false, " 10"},
      {"fewer than the entries", "3", "YES", 3, false, " 3"},
      {"more than the entries", "100", "YES", 11, false, " 100"},
      {"a fractional count", "2.5", "YES", 2, false, " 2.5"},
      {"a count of 0", "0", "YES", 0, false, " 0"},
      {"a negative count", "-3", "YES", 0, false, "-3"},
      {"a log ending inside a record", "10", "YES", 10, true, " 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExampleBoard board;
    board.dir.write("board.cfg",
                    configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "lastcall.ans", c.count, c.clear}));
    // Adds a caller line and one more line with no end to the record. It is not listed but uses up
    // a colour turn, so the first listed entry comes out white.
    if (c.whiteFirst)
      board.dir.write("callers.log", board.dir.read("callers.log") + "**** CALLER #1213 ****\r\n  HALF A RECORD\r\n");
    board.dir.write("lastcall.txt", std::string(5000, 'o'));  // longer old bulletins leave nothing behind
    board.dir.write("lastcall.ans", std::string(5000, 'o'));
    const auto result = runProgram(board.dir.path(), {"board.cfg"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(reportedCodes(result.output).empty());

    // The fixtures hold five head lines, ten entries and one closing line.
    std::vector<std::string> plain(plainLines.begin(), plainLines.begin() + 5);
    std::vector<std::string> colour(colourLines.begin(), colourLines.begin() + 5);
    for (auto* head : {&plain, &colour}) {
      auto& title = (*head)[1];
      // The 11 characters replaced include the blank before 10, because a negative count has its
      // sign in that place.
      title.replace(title.find(" 10 Callers"), 11, std::string(c.titleCount) + " Callers");
    }
    for (int i = 0; i < c.listed; ++i) {
      const std::string entry = i < 10 ? plainLines[static_cast<std::size_t>(5 + i)] : oldest;
      plain.push_back(entry);
      // Colours alternate from red at entry 0. With whiteFirst the comparison turns round: entry 0
      // gives true != true, so white.
      colour.push_back(((i % 2 == 0) != c.whiteFirst ? red : white) + entry);
    }
    plain.push_back(plainLines.back());
    colour.push_back(colourLines.back());
    // Without YES the first head line is not written, so it is dropped from both expectations.
    if (std::string(c.clear) != "YES") {
      plain.erase(plain.begin());
      colour.erase(colour.begin());
    }
    EXPECT_EQ(board.dir.read("lastcall.txt"), joinLines(plain));
    EXPECT_EQ(board.dir.read("lastcall.ans"), joinLines(colour));
  }
}

TEST(EndToEnd, FindsTheBoardWhateverTheCase) {
  ExampleBoard board;
  std::filesystem::create_directory(board.dir.file("Board"));
  std::filesystem::rename(board.dir.file("board.cfg"), board.dir.file("Board/Board.Cfg"));
  // The folder and file are spelled in other letter case than on disk, with two blanks in front
  // that must be dropped. Only the configuration moved; the log stays in the folder the program
  // runs in.
  const auto result = runProgram(board.dir.path(), {"  board/board.cfg"});
  EXPECT_TRUE(reportedCodes(result.output).empty());
  board.expectBulletinsWhole();
}

#ifdef _WIN32
// What the program prints as plain text ends lines the way the system does, so the expected help
// text needs both forms.
const std::string lineEnd = "\r\n";
#else
const std::string lineEnd = "\n";
#endif

TEST(EndToEnd, HelpAndVersionTouchNothing) {
  const std::pair<std::vector<std::string>, std::string> asks[] = {
      {{"--help"}, "Usage: brisquen CONFIGURATION-FILE" + lineEnd},
      {{"-h"}, "Usage: brisquen CONFIGURATION-FILE" + lineEnd},
      {{"/?"}, "Usage: brisquen CONFIGURATION-FILE" + lineEnd},
      {{"--version"}, "brisquen 1.4" + lineEnd},
  };
  for (const auto& [arguments, starts] : asks) {
    SCOPED_TRACE(arguments.front());
    ExampleBoard board;
    board.dir.write("board.cfg", "--help\r\n");  // would be a configuration path, were it read
    const auto result = runProgram(board.dir.path(), arguments);
    EXPECT_EQ(result.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(result.output.rfind(starts, 0), 0u) << result.output;
    EXPECT_EQ(reportedCodes(result.output), std::vector<int>{});
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(std::filesystem::exists(board.dir.file("lastcall.txt")));
  }
  // Anything more is a configuration path, as ever: here one that is not there.
  ExampleBoard board;
  // The two words are joined into the path "--help please". Help is given only when its option
  // stands alone.
  const auto result = runProgram(board.dir.path(), {"--help", "please"});
  const auto codes = reportedCodes(result.output);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 53);
}

// The setup check writes nothing, shows plain lines, and tells by its exit
// status whether a run would go well.
TEST(EndToEnd, TheSetupCheckWritesNothingAndTellsByItsStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  };
  // The status has three values: 0 for a setup that would run well, 1 for one with a failure, 2
  // for a command without a configuration.
  const Case cases[] = {
      {{"--check", "board.cfg"}, 0, "All is well"},
      {{"--check", "bord.cfg"}, 1, "53 (File not found)"},
      {{"--check"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ExampleBoard board;
    // Counts the folder's entries, with a default iterator as the end. The same count after the
    // run shows that the check made no file.
    const auto before = std::distance(std::filesystem::directory_iterator(board.dir.path()), {});
    const auto result = runProgram(board.dir.path(), c.arguments);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos);  // no drawing, no clearing
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board.dir.path()), {}), before);
    if (c.status == 2) {
      // The usage line goes to the standard error, while findings about a setup go to the output.
      EXPECT_NE(result.errors.find("--check CONFIGURATION-FILE"), std::string::npos);
    } else {
      EXPECT_NE(result.output.find("nothing is written)." + lineEnd), std::string::npos);
    }
  }
}

TEST(EndToEnd, RunsWithNothingUsable) {
  TempDir dir;
  const auto none = runProgram(dir.path(), {});
  // A run goes on past each failure and ends with status 0 even when every step failed; only the
  // reported codes tell.
  EXPECT_EQ(none.exitStatus, 0);
  // Seven for the configuration, six for the log, two opens and 6 + 6 writes for the bulletins.
  EXPECT_EQ(reportedCodes(none.output), std::vector<int>(27, 52));
  const auto missing = runProgram(dir.path(), {"nothing.cfg"});
  EXPECT_EQ(missing.exitStatus, 0);
  EXPECT_EQ(reportedCodes(missing.output).front(), 53);
}

TEST(EndToEnd, AMissingLogGivesBulletinsWithHeadAndTailOnly) {
  TempDir dir;
  dir.write("b.cfg", configText({"Quiet Board", "nolog.log", "out.txt", "out.ans", "10", ""}));
  const auto result = runProgram(dir.path(), {"b.cfg"});
  // The open gives 53, and the five later steps on the log give 52 because its channel was never
  // opened.
  EXPECT_EQ(reportedCodes(result.output), (std::vector<int>{53, 52, 52, 52, 52, 52}));
  const std::string plain = dir.read("out.txt");
  EXPECT_EQ(plain.substr(0, 2), "\x0c\x02");
  EXPECT_EQ(plain.substr(plain.size() - 4), "\x05\x10\r\n");
  // Four head lines and the closing line; no entry stands between them.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 5);
}

TEST(EndToEnd, NeverOverwritesItsInputs) {
  // The refused open gives one 75. The steps after it run without an open channel and give 52
  // each: ten entries and seven others.
  std::vector<int> expected{75};
  expected.insert(expected.end(), 10 + 7, 52);  // every step for the refused bulletin
  {
    SCOPED_TRACE("the plain bulletin names the caller log");
    ExampleBoard board;
    const std::string log = board.dir.read("callers.log");
    board.dir.write("board.cfg",
                    configText({"Harbour Light BBS", "callers.log", "./callers.log", "lastcall.ans", "10", "YES"}));
    const auto result = runProgram(board.dir.path(), {"board.cfg"});
    EXPECT_EQ(reportedCodes(result.output), expected);
    EXPECT_EQ(board.dir.read("callers.log"), log);
    // One refused bulletin does not spoil the other, which still comes out complete.
    board.expectBulletinsWhole("", "lastcall.ans");
  }
  {
    SCOPED_TRACE("the colour bulletin names the configuration in other letter case");
    ExampleBoard board;
    const std::string config =
        configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "BOARD.CFG", "10", "YES"});
    board.dir.write("board.cfg", config);
    const auto result = runProgram(board.dir.path(), {"board.cfg"});
    EXPECT_EQ(reportedCodes(result.output), expected);
    EXPECT_EQ(board.dir.read("board.cfg"), config);
    board.expectBulletinsWhole("lastcall.txt", "");
  }
}

TEST(EndToEnd, AConfigurationMistakeNeverReachesTheLog) {
  // Each mistake makes a bulletin path name the caller log, which this run never opened.
  struct Case {
    const char* what;
    std::string config;
  };
  const std::string lines =
      configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "lastcall.ans", "10", "YES"});
  // A line on top moves every value down one place. With one blank line the log path becomes
  // "Harbour Light BBS" and the plain bulletin "callers.log"; with two, the colour bulletin gets
  // the log's name. In the last case the mistyped log is not found, and the bulletin names the
  // real log in capitals.
  const Case cases[] = {
      {"a blank line on top", "\r\n" + lines},
      {"a comment on top", "; my board\r\n" + lines},
      {"two blank lines on top", "\r\n\r\n" + lines},
      {"a log typo and the bulletin naming the log",
       configText({"Harbour Light BBS", "caller.log", "CALLERS.LOG", "lastcall.ans", "10", "YES"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExampleBoard board;
    const std::string log = board.dir.read("callers.log");
    board.dir.write("board.cfg", c.config);
    const auto result = runProgram(board.dir.path(), {"board.cfg"});
    EXPECT_EQ(result.exitStatus, 0);
    const auto codes = reportedCodes(result.output);
    // Exactly one open is refused, the one that would have replaced the log. Other codes may stand
    // beside it, since the mistakes cause failures of their own.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 75), 1);
    EXPECT_EQ(board.dir.read("callers.log"), log);
  }
}

TEST(EndToEnd, ADeviceAsAnInputEndsTheRun) {
  {
    SCOPED_TRACE("the log");
    ExampleBoard board;
    // Reading such a device would never come to an end. It has to be refused at the start, with
    // 75, for the run to finish at all.
    board.dir.write("board.cfg", configText({"Harbour Light BBS", test::endlessDevice, "lastcall.txt", "lastcall.ans",
                                             "10", "YES"}));
    const auto result = runProgram(board.dir.path(), {"board.cfg"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(reportedCodes(result.output).front(), 75);
    EXPECT_EQ(splitLines(board.dir.read("lastcall.txt")).size(), 6u);  // head and closing line only
  }
  {
    SCOPED_TRACE("the configuration");
    TempDir dir;
    // The device is now the configuration itself, so the run has no usable settings and must still
    // end normally.
    const auto result = runProgram(dir.path(), {test::endlessDevice});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(reportedCodes(result.output).front(), 75);
  }
}

#ifndef _WIN32  // no device like /dev/full there
TEST(EndToEnd, ReportsReachTheStandardErrorWhenTheOutputRefusesThem) {
  ExampleBoard board;
  board.dir.write("board.cfg",
                  configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "gone/lastcall.ans", "10", "YES"}));
  // The same run with a working output gives the text to expect. The missing folder makes sure
  // there are failures to report in it.
  const auto reference = runProgram(board.dir.path(), {"board.cfg"});
  test::RunOptions full;
  full.output = test::RunOptions::Output::deviceFull;
  // Every write to the output is refused here, so the text has to arrive by the other stream.
  const auto result = runProgram(board.dir.path(), {"board.cfg"}, full);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, reference.output);  // the whole stream, byte for byte
  EXPECT_EQ(reportedCodes(result.errors).front(), 76);
  EXPECT_TRUE(reference.errors.empty());
}
#else
TEST(EndToEnd, ReportsReachTheStandardErrorWhenTheOutputRefusesThem) {
  // Keeps the test's name in the list on Windows, where it shows as skipped.
  GTEST_SKIP() << "Windows has no device like /dev/full that refuses every write";
}
#endif

TEST(EndToEnd, AColourBulletinToADevice) {
  ExampleBoard board;
  // A device is accepted as a bulletin although it is refused as an input: writing to it ends with
  // the last line.
  board.dir.write("board.cfg",
                  configText({"Harbour Light BBS", "callers.log", "lastcall.txt", test::nullDevice, "10", "YES"}));
  const auto result = runProgram(board.dir.path(), {"board.cfg"});
  EXPECT_TRUE(reportedCodes(result.output).empty());
  board.expectBulletinsWhole("lastcall.txt", "");
}

TEST(EndToEnd, ABulletinInAMissingFolder) {
  ExampleBoard board;
  board.dir.write("board.cfg",
                  configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "gone/lastcall.ans", "10", "YES"}));
  const auto result = runProgram(board.dir.path(), {"board.cfg"});
  // A missing folder gives 76 where a refused file gives 75. The 17 steps that follow fail with
  // 52, as for any bulletin that was not opened.
  std::vector<int> expected{76};
  expected.insert(expected.end(), 10 + 7, 52);
  EXPECT_EQ(reportedCodes(result.output), expected);
  // The plain bulletin is complete although the colour one could not be opened.
  board.expectBulletinsWhole("lastcall.txt", "");
}

}  // namespace
}  // namespace brisquen
