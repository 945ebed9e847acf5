// The program on a board it shares: with other users of the machine, with the
// board appending to its log, with a screen reader that stalls, with memory
// short. Nodes running at once, kills and faults at every call have scripts of
// their own (concurrency.sh, killsweep.sh, faultsweep.sh).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// Ends in a slash, so a fixture's name is simply added to it.
const std::string fixtures = test::sourceFile("tests/fixtures/");
const std::string exampleConfig =
    configText({"Harbour Light BBS", "callers.log", "lastcall.txt", "lastcall.ans", "10", "YES"});
// Names bulletins of its own, so a run that picks this configuration by mistake gives itself away
// by writing twin.txt.
const std::string twinConfig = configText({"Twin", "callers.log", "twin.txt", "twin.ans", "10", "YES"});

TEST(SharedBoard, EachNameIsTriedAsTypedFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // beside the example log
    std::string argument;
  };
  // The first three cases hold a pair of names that differ in case alone, and the spelling as
  // typed must win. The last two have one spelling, not the typed one, which must still be found.
  const Case cases[] = {
      {"an old copy in capitals beside the configuration",
       {{"board.cfg", exampleConfig}, {"BOARD.CFG", twinConfig}},
       "board.cfg"},
      {"another user's case twin of the folder",
       {{"bbs/board.cfg", exampleConfig}, {"BBS/BOARD.CFG", twinConfig}},
       "bbs/board.cfg"},
      {"a twin of the log the configuration names",
       {{"board.cfg", exampleConfig}, {"CALLERS.LOG", "**** CALLER #1 ****\r\n"}},
       "board.cfg"},
      {"only the capital spelling exists", {{"BBS/BOARD.CFG", exampleConfig}}, "bbs/board.cfg"},
      {"only another letter case exists", {{"Bbs/Board.Cfg", exampleConfig}}, "bbs/board.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.files.size() > 1) continue;  // no case twins on a file system that ignores case
#endif
    ExampleBoard board;
    // Takes the example's own configuration away, so that only the files of the case can answer to
    // the argument.
    std::filesystem::remove(board.dir.file("board.cfg"));
    for (const auto& [name, bytes] : c.files) {
      // For a bare name the parent is the board's folder itself, which is already there; that is
      // no error here.
      std::filesystem::create_directories(std::filesystem::path(board.dir.file(name)).parent_path());
      board.dir.write(name, bytes);
    }
    const auto result = runProgram(board.dir.path(), {c.argument});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(reportedCodes(result.output), std::vector<int>{});
    board.expectBulletinsWhole();
    EXPECT_FALSE(std::filesystem::exists(board.dir.file("twin.txt")));
  }
}

// The configuration's third line, the plain bulletin, names a log that begins with the bytes of a
// bulletin but goes on with a caller record. The run must report 75 and leave that file byte for
// byte as it was, yet still write the other bulletin.
TEST(SharedBoard, ALogThatOnceHeldABulletinIsStillALog) {
  // A bulletin was once written where the board now logs its calls.
  ExampleBoard board;
  const std::string log =
      readFile(fixtures + "example.txt") + callerRecord(13, "NEW CALLER", "12-24-26", "08:00", "08:30");
  board.dir.write("node2.log", log);
  board.dir.write("board.cfg",
                  configText({"Harbour Light BBS", "callers.log", "node2.log", "lastcall.ans", "10", "YES"}));
  const auto result = runProgram(board.dir.path(), {"board.cfg"});
  EXPECT_EQ(result.exitStatus, 0);
  const auto codes = reportedCodes(result.output);
  // Stops here on an empty list, since front() on an empty vector is undefined. Codes after the
  // first are not checked.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 75);
  EXPECT_EQ(board.dir.read("node2.log"), log);
  // The plain bulletin was refused, so its name is left empty.
  board.expectBulletinsWhole("", "lastcall.ans");
}

TEST(SharedBoard, AGrowingLogIsReadToItsLengthAtTheOpening) {
  ExampleBoard board;
  // Atomic because this thread clears it while the appender reads it.
  std::atomic<bool> running{true};
  std::thread appender([&] {
    std::ofstream log(board.dir.file("callers.log"), std::ios::binary | std::ios::app);
    for (int i = 100; running; ++i) {
      // Flushed after each record, so the file grows steadily while the program reads it.
      log << callerRecord(i, "BUSY CALLER", "12-24-26", "09:00", "09:01") << std::flush;
    }
  });
  RunOptions options;
  options.timeLimitSeconds = 60;  // a run that follows the growing end never stops by itself
  const auto result = runProgram(board.dir.path(), {"board.cfg"}, options);
  // The thread is stopped and joined before the first ASSERT: leaving the test with it still
  // joinable would end the whole test program.
  running = false;
  appender.join();
  EXPECT_EQ(result.exitStatus, 0);
  const std::string plain = board.dir.read("lastcall.txt");
  // Without this, size() - 4 would wrap round on a shorter text. The four bytes below end a whole
  // bulletin, so one cut short fails.
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(plain.substr(plain.size() - 4), "\x05\x10\r\n");
}

#ifndef _WIN32
// Mode 0711 lets another user open a file in the folder by its exact name but not list the names
// there, so the configuration must be opened as typed. Each mode is set again by chmod because the
// umask narrows what mkdir is given.
TEST(SharedBoard, AFolderThatMayBeEnteredButNotListed) {
  ExampleBoard board;
  ::chmod(board.dir.path().c_str(), 0755);
  ::mkdir(board.dir.file("locked").c_str(), 0711);
  ::chmod(board.dir.file("locked").c_str(), 0711);
  ::mkdir(board.dir.file("out").c_str(), 0777);
  ::chmod(board.dir.file("out").c_str(), 0777);
  // The bulletins go to out, whose mode 0777 lets the other user create files.
  board.dir.write("locked/Board.cfg", configText({"Harbour Light BBS", "callers.log", "out/lastcall.txt",
                                                  "out/lastcall.ans", "10", "YES"}));
  ::chmod(board.dir.file("locked/Board.cfg").c_str(), 0644);
  ::chmod(board.dir.file("callers.log").c_str(), 0644);
  RunOptions options;
  options.unprivileged = true;
  // The program is copied into the board's folder and made executable for everyone, as the other
  // user may have no way to the folder it was built in.
  options.program = board.dir.file("brisquen");
  std::filesystem::copy_file(test::programPath(), options.program);
  ::chmod(options.program.c_str(), 0755);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const auto result = runProgram(board.dir.path(), {"locked/Board.cfg"}, options);
  // A temporary folder below a private one is out of that user's reach; such a machine skips the
  // test instead of failing it.
  if (result.exitStatus == 125 || result.exitStatus == 127)
    GTEST_SKIP() << "user 65534 cannot reach " << board.dir.path();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportedCodes(result.output), std::vector<int>{});
  board.expectBulletinsWhole("out/lastcall.txt", "out/lastcall.ans");
}

// One bulletin is an old file with a mode and an owner of its own, the other a symbolic link into
// a subfolder; a run must renew the text of both and keep the rest.
TEST(SharedBoard, ANewBulletinKeepsTheOldOnesModeOwnerAndLinks) {
  ExampleBoard board;
  board.dir.write("lastcall.txt", "yesterday\r\n");
  ::chmod(board.dir.file("lastcall.txt").c_str(), 0640);
  // Giving a file to another user takes root, so the owner is set and checked only then.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(board.dir.file("lastcall.txt").c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_directories(board.dir.file("shown"));
  board.dir.write("shown/lastcall.ans", "yesterday\r\n");
  // A relative link is resolved from the folder it stands in, so it leads to the file written
  // above.
  std::filesystem::create_symlink("shown/lastcall.ans", board.dir.file("lastcall.ans"));
  ASSERT_EQ(runProgram(board.dir.path(), {"board.cfg"}).exitStatus, 0);
  board.expectBulletinsWhole();
  struct stat st;
  ASSERT_EQ(::stat(board.dir.file("lastcall.txt").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // Both are needed: the link is still a link, and the new text is in the file it leads to.
  EXPECT_TRUE(std::filesystem::is_symlink(board.dir.file("lastcall.ans")));
  EXPECT_EQ(board.dir.read("shown/lastcall.ans"), readFile(fixtures + "example.ans"));
}

TEST(SharedBoard, AStalledScreenNeverLeavesABulletinCut) {
  // A reader of the screen text that stops reading (a pager left waiting),
  // then the run interrupted: the bulletins are yesterday's or today's.
  TempDir dir;
  std::string log;
  for (int i = 1; i <= 300; ++i) log += callerRecord(i, "CALLER " + std::to_string(i), "12-23-26", "10:00", "10:30");
  dir.write("callers.log", log);
  dir.write("board.cfg", configText({"Busy", "callers.log", "lastcall.txt", "lastcall.ans", "99", "YES"}));
  // The same board run undisturbed in its own folder yields today's bulletins, against which the
  // stalled run is compared.
  TempDir alone;
  alone.write("callers.log", log);
  alone.write("board.cfg", dir.read("board.cfg"));
  ASSERT_EQ(runProgram(alone.path(), {"board.cfg"}).exitStatus, 0);
  const std::string yesterday = "\x0c\x02 yesterday\r\n\x05\x10\r\n";
  dir.write("lastcall.txt", yesterday);
  dir.write("lastcall.ans", yesterday);

  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  ::fcntl(screen[1], F_SETFL, O_NONBLOCK);
  // The pipe is filled while non-blocking, until a write fails for want of room. Blocking is then
  // put back, so the program's write to the screen waits instead of failing.
  const std::string fill(4096, 'x');
  while (::write(screen[1], fill.data(), fill.size()) > 0) {
  }
  ::fcntl(screen[1], F_SETFL, 0);
  // The child's output and error text both go into the full pipe. Its alarm outlives the exec, so
  // a program that never ends is stopped after 120 seconds.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(screen[1], 1);
    ::dup2(screen[1], 2);
    ::close(screen[0]);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::alarm(120);
    test::execProgram({"board.cfg"});
  }
  ::close(screen[1]);
  // Each bulletin is judged alone: one may be today's while the other is yesterday's, but neither
  // may be anything else.
  auto expectWhole = [&](const char* when) {
    for (const char* b : {"lastcall.txt", "lastcall.ans"}) {
      const std::string now = dir.read(b);
      EXPECT_TRUE(now == yesterday || now == alone.read(b)) << b << " " << when;
    }
  };
  // Time for the program to reach the full pipe; on a slow machine the check still holds, as
  // yesterday's text is accepted. The reading end stays open until the child is reaped, since
  // closing it sooner would break the pipe and end the stall.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  expectWhole("while the run waits for its reader");
  ::kill(child, SIGINT);
  ::waitpid(child, nullptr, 0);
  ::close(screen[0]);
  expectWhole("after the interrupt");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // The log, the configuration and the two bulletins; a temporary file left behind would be a
  // fifth.
  EXPECT_EQ(names.size(), 4u);  // nothing left but the board's own files
}

// Runs the program under limits from 1024 KB to 8192 KB in steps of 64, 113 in all. Wherever it
// starts, it must exit with 0, leave the log and the configuration alone, and leave the plain
// bulletin wholly old or wholly new.
TEST(SharedBoard, AnyAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
#endif
  if (test::programCommand(test::programPath()).size() > 1)
    GTEST_SKIP() << "an emulator needs more address space of its own";
  ExampleBoard board;
  const std::string old = "\x0c\x02 yesterday\r\n\x05\x10\r\n";
  const std::string log = board.dir.read("callers.log");
  int started = 0;
  for (long kb = 1024; kb <= 8192; kb += 64) {
    // Put back for each limit, so that a bulletin written under one is not credited to the next.
    board.dir.write("lastcall.txt", old);
    RunOptions options;
    options.addressSpaceLimit = kb * 1024;
    const auto result = runProgram(board.dir.path(), {"board.cfg"}, options);
    // A status of -1 with any output counts as started, and so fails the check below.
    if (result.exitStatus == 127 || (result.exitStatus == -1 && result.output.empty() && result.errors.empty())) {
      continue;  // the system could not even start the program in that room
    }
    ++started;
    EXPECT_EQ(result.exitStatus, 0) << kb << " KB";
    EXPECT_EQ(board.dir.read("callers.log"), log);
    EXPECT_EQ(board.dir.read("board.cfg"), exampleConfig);
    const std::string plain = board.dir.read("lastcall.txt");
    EXPECT_TRUE(plain == old || plain == readFile(fixtures + "example.txt")) << kb << " KB";
  }
  // Without this the test would pass if no limit let the program start.
  EXPECT_GT(started, 0);
}
#else
// The tests keep their names on Windows and show up there as skipped.
TEST(SharedBoard, AFolderThatMayBeEnteredButNotListed) { GTEST_SKIP() << "folder modes are POSIX"; }
TEST(SharedBoard, ANewBulletinKeepsTheOldOnesModeOwnerAndLinks) {
  GTEST_SKIP() << "modes, owners and symbolic links are POSIX";
}
TEST(SharedBoard, AStalledScreenNeverLeavesABulletinCut) {
  GTEST_SKIP() << "pipes filled ahead and signals are POSIX here";
}
TEST(SharedBoard, AnyAddressSpaceLimit) { GTEST_SKIP() << "an address-space limit is POSIX"; }
#endif

}  // namespace
}  // namespace brisquen
