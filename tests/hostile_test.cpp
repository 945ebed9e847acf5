// Runs of the built program against hostile input and a hostile platform: the
// run must end with status 0, write its bulletins whole and leave the log alone.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::callerRecord;
using test::configText;
using test::ExampleBoard;
using test::readFile;
using test::reportedCodes;
using test::RunOptions;
using test::runProgram;
using test::TempDir;

const std::string fixtures = test::sourceFile("tests/fixtures/");

// Both bulletins begin with their head bytes and end with their closing line.
void expectFramedBulletins(const std::string& plain, const std::string& colour) {
  const std::string plainStart = plain.substr(0, 3) == "\x03\r\n" ? plain.substr(3, 2) : plain.substr(0, 2);
  EXPECT_EQ(plainStart, "\x0c\x02");
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(plain.substr(plain.size() - 4), "\x05\x10\r\n");
  const std::string colourStart = colour.substr(0, 3) == "\x03\r\n" ? colour.substr(3, 5) : colour.substr(0, 5);
  EXPECT_EQ(colourStart, "\x1b[2J\x02");
  ASSERT_GE(colour.size(), 8u);
  EXPECT_EQ(colour.substr(colour.size() - 8), "\x1b[0m\x05\x10\r\n");
}

TEST(Hostile, StandardOutputClosedOrBroken) {
  // So many callers that the screen text passes 8 KiB only while the bulletins are open:
  // a closed standard output must not hand its number to a bulletin.
  std::string log = "start\r\n";
  for (int i = 1; i <= 50; ++i) log += callerRecord(i, "CALLER " + std::to_string(i), "12-23-26", "10:00", "10:30");
  const std::string config = configText({"Busy Board", "callers.log", "p.txt", "c.ans", "1000", "YES"});
  TempDir reference;
  reference.write("callers.log", log);
  reference.write("b.cfg", config);
  const auto screen = runProgram(reference.path(), {"b.cfg"}).output;
  ASSERT_LT(screen.find("writing output files..."), 8000u);
  ASSERT_GT(screen.size(), 9000u);
  for (const auto output : {RunOptions::Output::closedAfterOneByte, RunOptions::Output::closed}) {
    TempDir dir;
    dir.write("callers.log", log);
    dir.write("b.cfg", config);
    RunOptions options;
    options.output = output;
    const auto result = runProgram(dir.path(), {"b.cfg"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(dir.read("p.txt"), reference.read("p.txt"));
    EXPECT_EQ(dir.read("c.ans"), reference.read("c.ans"));
  }
}

#ifndef _WIN32  // a file size limit and user 65534 are POSIX
TEST(Hostile, AFullDiskReportsAndTheOtherBulletinIsWhole) {
  ExampleBoard board;
  board.dir.write("lastcall.ans", "yesterday's colour bulletin\r\n");
  RunOptions options;
  options.fileSizeLimit = 1000;  // the plain bulletin needs 969 bytes, the colour one 1116
  const auto result = runProgram(board.dir.path(), {"board.cfg"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  board.expectBulletinsWhole("lastcall.txt", "");
  EXPECT_EQ(board.dir.read("lastcall.ans"), "yesterday's colour bulletin\r\n");  // never a cut bulletin
  const auto codes = reportedCodes(result.output);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 61);
  for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_EQ(codes[i], 52);
}

TEST(Hostile, AReadOnlyFolderForAnUnprivilegedUser) {
  ExampleBoard board;
  board.dir.write("board.cfg", configText({"Harbour Light BBS", "callers.log", "locked/lastcall.txt",
                                           "out/lastcall.ans", "10", "YES"}));
  ::chmod(board.dir.path().c_str(), 0755);
  ::chmod(board.dir.file("board.cfg").c_str(), 0644);
  ::chmod(board.dir.file("callers.log").c_str(), 0644);
  ::mkdir(board.dir.file("locked").c_str(), 0555);
  ::mkdir(board.dir.file("out").c_str(), 0777);
  ::chmod(board.dir.file("out").c_str(), 0777);
  // The built program may lie where that user cannot reach (a clone in a private
  // folder): a copy in the board's folder is run instead.
  RunOptions options;
  options.unprivileged = true;
  options.program = board.dir.file("brisquen");
  std::filesystem::copy_file(test::programPath(), options.program);
  ::chmod(options.program.c_str(), 0755);
  if (::geteuid() == 0) {
    const pid_t child = ::fork();
    if (child == 0)
      ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && ::access(options.program.c_str(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      GTEST_SKIP() << "user 65534 cannot reach " << board.dir.path() << " (a private temporary folder?)";
    }
  }
  const auto result = runProgram(board.dir.path(), {"board.cfg"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  const auto codes = reportedCodes(result.output);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 75);
  EXPECT_EQ(codes.size(), 1u + 10 + 7);
  board.expectBulletinsWhole("", "out/lastcall.ans");
}

#else
TEST(Hostile, AFullDiskReportsAndTheOtherBulletinIsWhole) {
  GTEST_SKIP() << "a file size limit (RLIMIT_FSIZE) is POSIX";
}
TEST(Hostile, AReadOnlyFolderForAnUnprivilegedUser) { GTEST_SKIP() << "user 65534 and folder modes are POSIX"; }
#endif

TEST(Hostile, ASparseLogOfMoreThanFourGigabytes) {
  TempDir dir;
  std::string tail = "partial line\r\n";
  for (int i = 1; i <= 3; ++i)
    tail += callerRecord(i, "LATE CALLER " + std::to_string(i), "12-23-26", "23:0" + std::to_string(i),
                         "23:5" + std::to_string(i));
  const long long size = (4LL << 30) + 12345;
  {
    std::ofstream(dir.file("huge.log"), std::ios::binary).close();
#ifdef _WIN32
    std::error_code failed;
    std::filesystem::resize_file(dir.file("huge.log"), static_cast<std::uintmax_t>(size) - tail.size(), failed);
    if (failed) GTEST_SKIP() << "no sparse file of that size here";
#else
    // truncate itself, which takes 64-bit lengths on a 32-bit build too.
    if (::truncate(dir.file("huge.log").c_str(), static_cast<off_t>(size - static_cast<long long>(tail.size()))) != 0) {
      GTEST_SKIP() << "no sparse file of that size here";
    }
#endif
    std::ofstream(dir.file("huge.log"), std::ios::binary | std::ios::app) << tail;
    ASSERT_EQ(std::filesystem::file_size(dir.file("huge.log")), static_cast<std::uintmax_t>(size));
  }
  dir.write("b.cfg", configText({"Big", "huge.log", "p.txt", "c.ans", "5", ""}));
  const auto result = runProgram(dir.path(), {"b.cfg"});  // a hang meets the time limit
  EXPECT_EQ(result.exitStatus, 0);
  const std::string plain = dir.read("p.txt");
  for (int i = 1; i <= 3; ++i) EXPECT_NE(plain.find("LATE CALLER " + std::to_string(i)), std::string::npos);
}

TEST(Hostile, RandomBytesAsTheLogAndAsTheConfiguration) {
  std::mt19937 random(20261223);
  // A path line never starts from the root; a board name never ends its line early.
  auto bytes = [&](std::size_t n, bool path) {
    std::string s(n, '\0');
    for (auto& c : s) {
      c = static_cast<char>(random() & 0xff);
      if (path && c == '/') c = '_';
      if (!path && (c == '\r' || c == '\x1a')) c = '.';
    }
    return s;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    std::string log = bytes(40000, false);
    log.insert(20000, "\r\nCALLER #1\r\n  X called on 1-2 at 3:4 baud.\r\n  X off at 5\r\n---\r\n");
    dir.write("callers.log", log);
    dir.write("board.cfg", configText({bytes(30, false), "callers.log", "p.txt", "c.ans", "1E3", "YES"}));
    const auto before = std::filesystem::last_write_time(dir.file("callers.log"));
    const auto result = runProgram(dir.path(), {"board.cfg"});
    EXPECT_EQ(result.exitStatus, 0);
    expectFramedBulletins(dir.read("p.txt"), dir.read("c.ans"));
    EXPECT_EQ(dir.read("callers.log"), log);
    EXPECT_EQ(std::filesystem::last_write_time(dir.file("callers.log")), before);

    TempDir other;
    other.write("board.cfg", bytes(600, true));
    const auto noise = runProgram(other.path(), {"board.cfg"});
    EXPECT_EQ(noise.exitStatus, 0);
    EXPECT_EQ(other.read("board.cfg").size(), 600u);
  }
}

}  // namespace
}  // namespace brisquen
