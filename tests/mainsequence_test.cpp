/*
 * Runs MainSequence on an in-memory file system and inspects what is left on the screen, in the
 * keyboard's counter and among the files. One test makes the display throw during a failure
 * report, so that run() has to end through the fatal stop; the other checks the texts the sequence
 * holds once a run is over.
 */
#include "driver/mainsequence.h"

#include <gtest/gtest.h>

#include <string>

#include "prim/runerror.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

// A display that runs out of storage as soon as a failure report is on screen.
class FailingReportDisplay : public Display {
 public:
  // The fatal message contains "error " as well, so a refresh that shows it would throw again;
  // run() must return normally even so.
  void refresh(const Screen& screen) override {
    for (int r = 1; r <= screen.height(); ++r) {
      if (screen.rowText(r).find("error ") != std::string::npos) throw RunError(14);
    }
  }
  void pause(std::chrono::milliseconds) override {}
  void flush() override {}
};

class RecordingKeyboard : public Keyboard {
 public:
  explicit RecordingKeyboard(bool interactive) : interactive_(interactive) {}
  bool interactive() override { return interactive_; }
  void waitForKey() override { ++waits; }
  int waits = 0;

 private:
  bool interactive_;
};

std::string screenText(const Screen& screen) {
  std::string all;
  // The line feed after each row keeps a search from matching across two rows.
  for (int r = 1; r <= screen.height(); ++r) all += screen.rowText(r) + "\n";
  return all;
}

TEST(MainSequence, AFailureWhileReportingIsTheFatalStop) {
  for (const bool interactive : {true, false}) {
    MemoryFileSystem fs;
    fs.addFile("BOARD.CFG", test::configText({"Board", "LOG", "P", "C"}));  // line 5 is missing
    FailingReportDisplay display;
    Console console(80, 25, &display, nullptr);
    RecordingKeyboard keyboard(interactive);
    MainSequence run(console, fs, &keyboard);
    run.run("BOARD.CFG");
    const std::string screen = screenText(console.screen());
    EXPECT_NE(screen.find("Out of string space while reporting error 62"), std::string::npos);
    // Prompt and wait belong together: an interactive keyboard gets both, the wait once, and any
    // other gets neither.
    EXPECT_EQ(screen.find("Hit any key to return to system") != std::string::npos, interactive);
    EXPECT_EQ(keyboard.waits, interactive ? 1 : 0);
    EXPECT_EQ(fs.openHandles(), 0u);  // the configuration file was open, and is closed
    EXPECT_FALSE(fs.hasFile("P"));    // the run stopped there
  }
}

TEST(MainSequence, BuildsTheFixedTexts) {
  test::MemoryRun r;
  r.run("");
  const auto& t = r.sequence.texts();
  EXPECT_EQ(t.blanks18.str(), std::string(18, ' '));
  EXPECT_EQ(t.brightWhiteCode.str(), "\x1b[37;40;1m");
  EXPECT_EQ(t.brightRedCode.str(), "\x1b[31;40;1m");
  EXPECT_EQ(t.brightCyanCode.str(), "\x1b[36;40;1m");
  EXPECT_EQ(t.brightGreenCode.str(), "\x1b[32;40;1m");
  EXPECT_EQ(t.normalWhiteCode.str(), "\x1b[37;40;0m");
  EXPECT_EQ(t.columnHeader.size(), 64u);
  EXPECT_EQ(t.columnHeader.str().find("Name"), 11u);
  // find() counts from 0, so "Speed" at 59 with its five letters ends the header at exactly 64.
  EXPECT_EQ(t.columnHeader.str().find("Speed"), 59u);
  EXPECT_EQ(t.dashLine.str(), "   " + std::string(69, '-'));
}

}  // namespace
}  // namespace brisquen
