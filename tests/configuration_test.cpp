/*
 * Checks how a configuration is read from an in-memory disk and turned into a bulletin title, and
 * how the command line is joined into one path. The Board fixture ties a file system, a channel
 * table and a failure trap to one Configuration. Its run reads the file first and composes the
 * title second, since the title is built from the board name and count just read. Failures don't
 * stop a run: the rig collects their codes, and the tests compare the codes in order along with
 * the fields.
 */
#include "driver/configuration.h"

#include "driver/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memoryfilesystem.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::configText;

// Members are built in the order they are declared. The channels refer to fs, and config refers to
// rig.trap and channels, so those three must stay above it.
struct Board {
  MemoryFileSystem fs;
  ChannelTable channels{fs};
  test::ConsoleRig rig;
  Configuration config{rig.trap, channels};
  TextValue blanks18{std::string(18, ' ')};

  void run(const std::string& path = "BOARD.CFG") {
    config.readFile(path);
    config.composeTitle(blanks18);
  }
};

TEST(CommandTail, JoinsUpperCasesAndCuts) {
  // Leading blanks go but trailing ones stay. A tab is not a blank here, and a carriage return
  // ends the tail.
  EXPECT_EQ(commandTail({"  d:\\bbs\\list.cfg  "}).str(), "D:\\BBS\\LIST.CFG  ");
  EXPECT_EQ(commandTail({"/tmp/board/list.cfg", "second"}).str(), "/TMP/BOARD/LIST.CFG SECOND");
  EXPECT_EQ(commandTail({"\tx.cfg"}).str(), "\tX.CFG");
  EXPECT_EQ(commandTail({"a.cfg\rjunk"}).str(), "A.CFG");
  EXPECT_EQ(commandTail({}).str(), "");
  EXPECT_EQ(commandTail({"   "}).str(), "");
  EXPECT_EQ(commandTail({"\xe9t\xe9"}).str(), "\xe9T\xe9");  // only a to z change
  // As typed, for the opening: joined and cut the same way, letters kept.
  EXPECT_EQ(commandTail({"  /tmp/Bbs/list.cfg", "x\ry"}, Letters::asTyped).str(), "/tmp/Bbs/list.cfg x");
}

TEST(Configuration, ReadsSixLinesAsTheyStand) {
  Board b;
  b.fs.addFile("BOARD.CFG", configText({" The Board ", "log", "a.txt", "b.ans", "15", "YES", "extra", "lines"}));
  b.run();
  EXPECT_EQ(b.config.boardName.str(), " The Board ");
  EXPECT_EQ(b.config.callerLogPath.str(), "log");
  EXPECT_EQ(b.config.plainBulletinPath.str(), "a.txt");
  EXPECT_EQ(b.config.colourBulletinPath.str(), "b.ans");
  EXPECT_EQ(b.config.clearSwitch.str(), "YES");
  // The count stands on the fifth line and the switch on the sixth; anything after that is
  // ignored.
  EXPECT_EQ(b.config.listCount, 15.0f);
  EXPECT_TRUE(b.rig.codes().empty());
  EXPECT_FALSE(b.channels.isOpen(1));
}

TEST(Configuration, AByteOrderMarkIsDroppedFromTheStartOnly) {
  const std::string mark = "\xef\xbb\xbf";
  Board b;
  b.fs.addFile("BOARD.CFG", configText({mark + "Riverside" + mark, mark + "log", "a.txt", "b.ans", "15", "YES"}));
  b.run();
  EXPECT_EQ(b.config.boardName.str(), "Riverside" + mark);
  EXPECT_EQ(b.config.callerLogPath.str(), mark + "log");
  EXPECT_EQ(b.config.bulletinTitle.str(), std::string(18, ' ') + "Riverside" + mark + "'s Last 15 Callers");
}

TEST(Configuration, TitlesFromCountTexts) {
  // The number's own sign position gives the blank after "Last", so -3 yields "Last-3". Blanks
  // inside digits are skipped ("1 5" is 15), &H reads hexadecimal, and text that is no number
  // counts as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"15", "Riverside's Last 15 Callers"},     {"15.5", "Riverside's Last 15.5 Callers"},
      {"", "Riverside's Last 0 Callers"},        {"-3", "Riverside's Last-3 Callers"},
      {"ten", "Riverside's Last 0 Callers"},     {"12 callers", "Riverside's Last 12 Callers"},
      {"1 5", "Riverside's Last 15 Callers"},    {"&H10", "Riverside's Last 16 Callers"},
      {"1E8", "Riverside's Last 1E+08 Callers"}, {"0.5", "Riverside's Last .5 Callers"},
      {"1.5%", "Riverside's Last 0 Callers"},    {"1E39", "Riverside's Last 0 Callers"},
  };
  for (const auto& [count, title] : cases) {
    SCOPED_TRACE(count);
    Board b;
    b.fs.addFile("BOARD.CFG", configText({"Riverside", "", "", "", count, ""}));
    b.run();
    EXPECT_EQ(b.config.bulletinTitle.str(), std::string(18, ' ') + title);
    const std::string c = count;
    // Just two texts fail: "1.5%" reports 13 and "1E39", too large for a float, reports 6. Both
    // leave the count at 0, and the title is still composed.
    const std::vector<int> expected = c == "1.5%"   ? std::vector<int>{13}
                                      : c == "1E39" ? std::vector<int>{6}
                                                    : std::vector<int>{};
    EXPECT_EQ(b.rig.codes(), expected);
  }
}

TEST(Configuration, IndentsByTitleLength) {
  // The pairs are whole title length and indent. The indent is half of what is left of 90, rounded
  // down, and at most the 18 blanks supplied: 55 leaves 35, so 17; 89 leaves 1, so 0.
  const std::pair<int, int> cases[] = {{54, 18}, {55, 17}, {56, 17}, {57, 16}, {81, 4}, {87, 1}, {89, 0}, {90, 0}};
  const std::string tail = "'s Last 15 Callers";
  for (const auto& [length, blanks] : cases) {
    SCOPED_TRACE(length);
    Board b;
    // The tail has 18 characters, so the board name is cut to bring the whole title to the wanted
    // length.
    const std::string board(static_cast<std::size_t>(length) - tail.size(), 'B');
    b.fs.addFile("BOARD.CFG", configText({board, "", "", "", "15", ""}));
    b.run();
    EXPECT_EQ(b.config.bulletinTitle.str(), std::string(static_cast<std::size_t>(blanks), ' ') + board + tail);
    EXPECT_TRUE(b.rig.codes().empty());
  }
  Board b;
  // One character past 90 makes the indent negative: code 5 is reported and no title is set.
  b.fs.addFile("BOARD.CFG", configText({std::string(91 - tail.size(), 'B'), "", "", "", "15", ""}));
  b.run();
  EXPECT_EQ(b.config.bulletinTitle.str(), "");
  EXPECT_EQ(b.rig.codes(), std::vector<int>{5});
}

TEST(Configuration, ReportsAFileThatIsNotThereOrTooShort) {
  struct Case {
    const char* what;
    const char* path;
    std::string bytes;
    std::vector<int> codes;
  };
  // A failed open is followed by one 52 for each of the six reads. A short file gives one 62 for
  // each line it lacks: four lines lack two, and the LF file, being a single line, lacks five.
  const Case cases[] = {
      {"empty command tail", "", "", {52, 52, 52, 52, 52, 52, 52}},
      {"missing file", "NONE.CFG", "", {53, 52, 52, 52, 52, 52, 52}},
      {"four lines", "BOARD.CFG", configText({"a", "b", "c", "d"}), {62, 62}},
      {"LF line ends", "BOARD.CFG", "Board\nlog\nx\ny\n5\nYES\n", {62, 62, 62, 62, 62}},
      {"empty file", "BOARD.CFG", "", {62, 62, 62, 62, 62, 62}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.fs.addFile("BOARD.CFG", c.bytes);
    b.run(c.path);
    EXPECT_EQ(b.rig.codes(), c.codes);
    EXPECT_FALSE(b.channels.isOpen(1));
  }
  Board b;
  b.fs.addFile("BOARD.CFG", "Board\nlog\n");
  b.run();
  EXPECT_EQ(b.config.boardName.str(), "Board\nlog\n");  // one line, holding the LFs
  EXPECT_EQ(b.config.bulletinTitle.str(), std::string(18, ' ') + "Board\nlog\n's Last 0 Callers");
}

TEST(Configuration, WithNothingConfiguredTheTitleIsStillBuilt) {
  Board b;
  b.run("");
  EXPECT_EQ(b.config.bulletinTitle.str(), std::string(18, ' ') + "'s Last 0 Callers");
  EXPECT_EQ(b.config.listCount, 0.0f);
}

}  // namespace
}  // namespace brisquen
