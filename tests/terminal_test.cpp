// The program on a real terminal: tmux, 80 x 25, UTF-8.
#include <gtest/gtest.h>

#ifdef _WIN32
TEST(Terminal, NeedsAPosixTerminal) {
  GTEST_SKIP() << "tmux and pseudo-terminals are POSIX; the console is tried by hand under Wine";
}
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::callerRecord;
using test::configText;
using test::TempDir;

std::string shell(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[4096];
  while (const std::size_t got = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, got);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all = test::splitLines(text, "\n");
  for (auto& line : all) line.erase(line.find_last_not_of(' ') + 1);
  return all;
}

// Runs the program on a 80 x 25 tmux pane; the screen's rows and the cursor as "row column" from 0.
struct Pane {
  std::vector<std::string> rows;
  std::string cursor;
};

// The program, through its emulator if it has one, as a shell command's words.
std::string commandLine() {
  std::string line;
  for (const auto& word : test::programCommand(test::programPath())) line += (line.empty() ? "" : " ") + word;
  return line;
}

Pane runInTmux(const TempDir& dir, const std::string& term = "") {
  const std::string socket = "brisquen-test-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  shell(tmux + "new-session -d -x 80 -y 25 \"cd '" + dir.path() + "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
        (term.empty() ? "" : "TERM=" + term + " ") + commandLine() + " board.cfg; touch done; sleep 60\" 2>&1");
  for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("done")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Pane pane{lines(shell(tmux + "capture-pane -p -t 0")),
            shell(tmux + "display-message -p -t 0 '#{cursor_y} #{cursor_x}'")};
  shell(tmux + "kill-server 2>/dev/null");
  return pane;
}

std::string boardWith(const TempDir& dir, int callers, const std::string& oddName) {
  std::string log = "start of log\r\n";
  for (int i = 1; i <= callers; ++i) {
    const std::string name = i == 8 ? oddName : "CALLER " + std::to_string(i);
    log += callerRecord(i, name, "12-23-26", "10:00", "10:30");
  }
  dir.write("callers.log", log);
  dir.write("board.cfg", configText({"Riverside", "callers.log", "out.txt", "out.ans", "15", "YES"}));
  return log;
}

TEST(Terminal, TheBannerAndTheListOnTheFinalScreen) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  boardWith(dir, 2, "");
  const Pane pane = runInTmux(dir);
  ASSERT_TRUE(std::filesystem::exists(dir.file("done")));
  ASSERT_GE(pane.rows.size(), 12u);
  EXPECT_EQ(pane.rows[0], std::string(19, ' ') + "Brisquen V 1.4");
  EXPECT_EQ(pane.rows[3], std::string(19, ' ') + "     9600 / 14400  Tessel HS Modem");
  EXPECT_EQ(pane.rows[4], "writing output files...");
  EXPECT_EQ(pane.rows[9].substr(0, 15), "       CALLER 2");
  EXPECT_EQ(pane.rows[10].substr(0, 15), "       CALLER 1");
  EXPECT_EQ(pane.rows[11], "");
  EXPECT_EQ(pane.cursor, "11 0\n");
}

TEST(Terminal, TheFinalScreenShowsEveryByteAsAGlyph) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  boardWith(dir, 15, "EV\x1b[2J\x07\x01\x08\x10X");
  const Pane pane = runInTmux(dir);
  const auto& screen = pane.rows;
  ASSERT_TRUE(std::filesystem::exists(dir.file("done")));
  ASSERT_GE(screen.size(), 24u);
  // Fifteen entries: the window has scrolled once, banner line 1 is gone.
  EXPECT_EQ(screen[0], std::string(19, ' ') + "            By Orrin Valcke");
  EXPECT_EQ(screen[2], std::string(19, ' ') + "     9600 / 14400  Tessel HS Modem");
  EXPECT_EQ(screen[3], "writing output files...");
  EXPECT_EQ(screen[4], std::string(21, ' ') + "Riverside's Last 15 Callers");
  EXPECT_EQ(screen[6], "           Name                 Date     On at   Off at    Speed");
  EXPECT_EQ(screen[8].substr(0, 16), "       CALLER 15");
  // ESC, bytes 1, 8 and 16 in a caller's name are drawn, not obeyed; byte 7 only rings.
  EXPECT_EQ(screen[15].substr(0, 25), "       EV←[2J☺◘►X");
  EXPECT_EQ(screen[22].substr(0, 15), "       CALLER 1");
  EXPECT_EQ(pane.cursor, "23 0\n");  // row 24, column 1
}

TEST(Terminal, ATerminalThatCannotDrawGetsTheStream) {
  if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  boardWith(dir, 2, "");
  const Pane pane = runInTmux(dir, "dumb");
  ASSERT_TRUE(std::filesystem::exists(dir.file("done")));
  // The stream keeps what a drawn screen overwrites: the progress rows stay,
  // one after the other, ahead of the final list.
  std::string all;
  for (const auto& row : pane.rows) all += row + "\n";
  EXPECT_NE(all.find("\nCaller #1 ***\nCaller #1 ***\n"), std::string::npos) << all;
  EXPECT_NE(all.find("writing output files...\n"), std::string::npos);
  EXPECT_EQ(all.find("\x1b"), std::string::npos);
}

// The bytes a run sends to a pseudo-terminal that cannot draw (TERM=dumb);
// with refusedOutput, the standard output refuses every write, so the screen
// text falls back to the standard error, the terminal.
std::string streamOnTerminal(const TempDir& dir, bool refusedOutput) {
  int master = -1;
  const winsize size{25, 80, 0, 0};
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::alarm(120);
    ::setenv("TERM", "dumb", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    if (refusedOutput) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0 || ::dup2(full, 1) < 0) ::_exit(125);
    }
    test::execProgram({"board.cfg"});
  }
  std::string bytes;
  char buf[65536];
  for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(got));
  ::close(master);
  ::waitpid(child, nullptr, 0);
  return bytes;
}

TEST(Terminal, NothingACallerSendsActsOnATerminalThatGetsTheStream) {
  for (const bool refusedOutput : {false, true}) {
    SCOPED_TRACE(refusedOutput ? "the standard error on the terminal" : "TERM=dumb");
    TempDir dir;
    // A window title, a bell, a screen clear, byte 1, and the one-byte CSI.
    boardWith(dir, 9, "EV\x1b]0;OWNED\x07\x1b[2J\x01\x9bX");
    const std::string bytes = streamOnTerminal(dir, refusedOutput);
    EXPECT_NE(bytes.find("EV←]0;OWNED•←[2J☺¢X"), std::string::npos) << bytes;
    for (const char c : {'\x1b', '\x07', '\x01', '\x9b'}) EXPECT_EQ(bytes.find(c), std::string::npos) << int(c);
    EXPECT_NE(bytes.find("writing output files..."), std::string::npos);
    EXPECT_EQ(test::reportedCodes(bytes), std::vector<int>{});
  }
}

// Runs the program on the example board with a pseudo-terminal of that size as
// its terminal, and gives its exit status.
int runOnTerminalOfSize(const test::ExampleBoard& board, unsigned short columns, unsigned short rows) {
  int master = -1;
  const winsize size{rows, columns, 0, 0};
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(board.dir.path().c_str()) != 0) ::_exit(126);
    ::alarm(120);  // a guard against a hang
    test::execProgram({"board.cfg"});
  }
  if (child < 0) return -2;
  char buf[65536];
  while (::read(master, buf, sizeof buf) > 0) {
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Terminal, AnyTerminalSizeStillGivesTheBulletins) {
  for (const auto& [columns, rows] : {std::pair<unsigned short, unsigned short>{65535, 65535}, {2, 2}, {80, 25}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    test::ExampleBoard board;
    EXPECT_EQ(runOnTerminalOfSize(board, columns, rows), 0);
    board.expectBulletinsWhole();
  }
}

}  // namespace
}  // namespace brisquen
#endif
