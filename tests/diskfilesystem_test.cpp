// How a bulletin takes the old one's place, on the in-memory disk: the same
// rules the real systems run.
#include "prim/diskfilesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prim/channels.h"
#include "support/memoryfilesystem.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::failureOf;

// Writes a bulletin through the channels, as a run does; the failure code, 0 for none.
int writeBulletin(FileSystem& fs, const std::string& path, const std::string& line) {
  // The table lives for one call, so each bulletin starts with fresh channels. The close stands
  // inside the guarded block with the open and the write, so a failure that shows only when the
  // new file takes its place is returned as well.
  ChannelTable channels(fs);
  return failureOf([&] {
    channels.openForWriting(path, 1);
    channels.writeLine(1, line);
    channels.closeChannel(1);
  });
}

// Lists files whose path holds the prefix of a half-made bulletin. An empty list after a run means
// that no temporary file was left behind, whether the run succeeded or failed.
std::vector<std::string> newFilesIn(const MemoryFileSystem& fs) {
  std::vector<std::string> left;
  for (const std::string& path : fs.files()) {
    if (path.find(DiskFileSystem::newFilePrefix) != std::string::npos) left.push_back(path);
  }
  return left;
}

TEST(Replacement, ANewFileTakesTheOldOnesPlaceWithItsRights) {
  MemoryFileSystem fs;
  fs.addFile("board/LAST.TXT", "yesterday\r\n");
  fs.disk().setRights("board/LAST.TXT", "0640 group bbs, u:nodeb:rw, user.board=x");
  // Opened before the write, so this handle belongs to the old file. The rename gives the name to
  // a new file and leaves the old contents to whoever still reads them.
  const FileHandle reader = fs.disk().holdOpen("board/LAST.TXT");
  EXPECT_EQ(writeBulletin(fs, "board/LAST.TXT", "today"), 0);
  EXPECT_EQ(fs.contents("board/LAST.TXT"), "today\r\n");
  EXPECT_EQ(fs.disk().rightsOf("board/LAST.TXT"), "0640 group bbs, u:nodeb:rw, user.board=x");
  // A node that had yesterday's open still reads yesterday's, whole.
  char seen[16] = {};
  // Nine letters and the line end make 11 bytes; the buffer has room for more, so a longer file
  // would show in the count.
  EXPECT_EQ(fs.disk().readAt(reader, 0, seen, sizeof seen).count, 11u);
  EXPECT_EQ(std::string(seen, 11), "yesterday\r\n");
  fs.disk().close(reader);
  EXPECT_TRUE(newFilesIn(fs).empty());
  EXPECT_EQ(fs.openHandles(), 0u);
}

struct InPlaceCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*arrange)(MemoryDisk&);
};

TEST(Replacement, WrittenInPlaceUnderTheLockWhereARenameWouldLoseSomething) {
  const InPlaceCase cases[] = {
      {"a file with a second name", [](MemoryDisk& d) { d.addLink("other/SHOWN.TXT", "board/LAST.TXT"); }},
      {"rights that cannot be copied", [](MemoryDisk& d) { d.refuseRights(FsFault::accessDenied); }},
      {"a folder that takes no new file", [](MemoryDisk& d) { d.refuseNewFiles("board", FsFault::accessDenied); }},
      {"a sticky folder where the old file is another user's",
       [](MemoryDisk& d) { d.refuseRenameOnto("board/LAST.TXT", FsFault::notReplaceable); }},
      {"a rename the folder refuses",
       [](MemoryDisk& d) { d.refuseRenameOnto("board/LAST.TXT", FsFault::accessDenied); }},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    // Forty bytes against the seven of the new line: writing in place without cutting the file
    // would leave a tail of y's.
    fs.addFile("board/LAST.TXT", std::string(40, 'y'));
    fs.disk().setRights("board/LAST.TXT", "0660 A:bbs");
    c.arrange(fs.disk());
    // Another run's lock is waited for, then the file is written.
    fs.disk().lockElsewhere("board/LAST.TXT", true);
    // The other run lets go once the pauses reach a second, well inside the wait allowed.
    fs.disk().onPause([&](int ms) {
      if (ms >= 1000) fs.disk().lockElsewhere("board/LAST.TXT", false);
    });
    EXPECT_EQ(writeBulletin(fs, "board/LAST.TXT", "today"), 0);
    EXPECT_EQ(fs.contents("board/LAST.TXT"), "today\r\n");
    EXPECT_EQ(fs.disk().rightsOf("board/LAST.TXT"), "0660 A:bbs");
    // This shows that the lock was respected. A write that ignored it would give the same contents
    // with no pause.
    EXPECT_GE(fs.disk().pausedMs(), 1000);
    EXPECT_TRUE(newFilesIn(fs).empty());
    EXPECT_EQ(fs.openHandles(), 0u);
  }
}

TEST(Replacement, ALockHeldPastTheWaitLeavesTheOldFileAndReports70) {
  MemoryFileSystem fs;
  fs.addFile("board/LAST.TXT", "yesterday\r\n");
  // The refused rename forces the write in place, and the lock then blocks that way too, so the
  // run has to give up with the old bulletin untouched.
  fs.disk().refuseRenameOnto("board/LAST.TXT", FsFault::notReplaceable);
  fs.disk().lockElsewhere("board/LAST.TXT", true);
  EXPECT_EQ(writeBulletin(fs, "board/LAST.TXT", "today"), 70);
  EXPECT_EQ(fs.contents("board/LAST.TXT"), "yesterday\r\n");
  EXPECT_GE(fs.disk().pausedMs(), FileSystem::lockWaitSeconds * 1000);
  EXPECT_TRUE(newFilesIn(fs).empty());
  EXPECT_EQ(fs.openHandles(), 0u);
}

TEST(Replacement, AMissingFileThatCannotBeMadeIsReported) {
  MemoryFileSystem fs;
  // The folder must exist, so that the refusal to make a file in it is what gets reported and not
  // a missing folder. With no old file there is nothing to write in place either.
  fs.addFolder("board");
  fs.disk().refuseNewFiles("board", FsFault::accessDenied);
  EXPECT_EQ(writeBulletin(fs, "board/LAST.TXT", "today"), 75);
  EXPECT_FALSE(fs.hasFile("board/LAST.TXT"));
  EXPECT_EQ(fs.openHandles(), 0u);
}

// Where an open file cannot be renamed over (Windows), a node showing the
// bulletin is waited for; nothing is ever copied over a file open elsewhere.
TEST(HeldBulletin, ANodeThatLetsGoWithinTheWaitGetsTheNewBulletin) {
  MemoryFileSystem fs;
  fs.disk().setRenamesBlockedByOpenFiles(true);
  fs.addFile("LAST.TXT", "yesterday\r\n");
  FileHandle node = fs.disk().holdOpen("LAST.TXT");
  fs.disk().onPause([&](int ms) {
    // Setting node to -1 keeps a later pause from closing the same handle again.
    if (ms >= 5000 && node >= 0) {
      fs.disk().close(node);
      node = -1;
    }
  });
  EXPECT_EQ(writeBulletin(fs, "LAST.TXT", "today"), 0);
  EXPECT_EQ(fs.contents("LAST.TXT"), "today\r\n");
  EXPECT_TRUE(newFilesIn(fs).empty());
}

TEST(HeldBulletin, ANodeThatHoldsOnKeepsYesterdaysWholeAndTheRunReports70) {
  MemoryFileSystem fs;
  fs.disk().setRenamesBlockedByOpenFiles(true);
  fs.addFile("LAST.TXT", "yesterday\r\n");
  const FileHandle node = fs.disk().holdOpen("LAST.TXT");
  EXPECT_EQ(writeBulletin(fs, "LAST.TXT", "today"), 70);
  EXPECT_EQ(fs.contents("LAST.TXT"), "yesterday\r\n");
  EXPECT_GE(fs.disk().pausedMs(), FileSystem::lockWaitSeconds * 1000);
  EXPECT_TRUE(newFilesIn(fs).empty());
  // The test's own handle is closed first, so the count of 0 speaks for the handles the run
  // opened.
  fs.disk().close(node);
  EXPECT_EQ(fs.openHandles(), 0u);
}

TEST(HeldBulletin, TheRunsOwnLookAtTheOldFileNeverHoldsItsRename) {
  MemoryFileSystem fs;
  fs.disk().setRenamesBlockedByOpenFiles(true);
  fs.addFile("LAST.TXT", "yesterday\r\n");
  EXPECT_EQ(writeBulletin(fs, "LAST.TXT", "today"), 0);
  EXPECT_EQ(fs.contents("LAST.TXT"), "today\r\n");
  // No other node holds the file here. A pause would mean the run still had the old file open
  // itself when it came to rename.
  EXPECT_EQ(fs.disk().pausedMs(), 0);
}

TEST(NewFileNames, OnlyTheExactShapeIsOne) {
  struct Case {
    const char* name;
    bool ours;
    std::uint64_t maker;
  };
  // A name is the prefix, three numbers joined by dashes and .tmp, with nothing before or after.
  // The first number is the process that made it. The row of twenty nines has the right shape but
  // does not fit 64 bits, so it is refused.
  const Case cases[] = {
      {".brisquen-123-1-456.tmp", true, 123},
      {".brisquen-0-0-0.tmp", true, 0},
      {".brisquen-notes.tmp", false, 0},
      {".brisquen-123-1-456x.tmp", false, 0},
      {".brisquen-123-1.tmp", false, 0},
      {".brisquen-123-1-456-7.tmp", false, 0},
      {".brisquen--1-456.tmp", false, 0},
      {".brisquen-123-1-456.tmp.txt", false, 0},
      {".brisquen-99999999999999999999-1-4.tmp", false, 0},
      {"brisquen-123-1-456.tmp", false, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t maker = 0;
    EXPECT_EQ(DiskFileSystem::isNewFileName(c.name, maker), c.ours) << c.name;
    // The maker is compared only for accepted names; what a refused name leaves in it is not
    // promised.
    if (c.ours) {
      EXPECT_EQ(maker, c.maker) << c.name;
    }
  }
}

TEST(Leftovers, OnlyThisUsersFilesOfEndedRunsGo) {
  MemoryFileSystem fs;
  MemoryDisk& disk = fs.disk();
  // The first number in each name is its maker's process. Only 17 meets every condition for
  // removal: ended, this user's, unlocked, with a single name, and in the bulletin's own folder.
  // Each other file breaks one of them.
  const std::string ownDead = "board/.brisquen-17-1-99.tmp";
  const std::string ownLive = "board/.brisquen-18-1-99.tmp";
  const std::string ownThisRun = "board/.brisquen-" + std::to_string(MemoryDisk::ownProcess) + "-9-9.tmp";
  const std::string foreign = "board/.brisquen-19-1-99.tmp";
  const std::string locked = "board/.brisquen-20-1-99.tmp";
  const std::string oddShape = "board/.brisquen-notes.tmp";
  const std::string linked = "board/.brisquen-21-1-99.tmp";
  const std::string otherFolder = "elsewhere/.brisquen-22-1-99.tmp";
  for (const std::string& path : {ownDead, ownLive, ownThisRun, foreign, locked, oddShape, otherFolder}) {
    fs.addFile(path, "left\r\n");
  }
  fs.addFile(linked, "left\r\n");
  disk.addLink("board/KEEP.TXT", linked);
  // Matches the 18 in ownLive, whose maker is still running and may yet need the file.
  disk.addLiveProcess(18);
  disk.giveToAnotherUser(foreign);
  disk.lockElsewhere(locked, true);
  fs.addFile("board/LAST.TXT", "yesterday\r\n");
  // The old files are cleared in the course of an ordinary write, and only in the folder written
  // to, so the one in "elsewhere" stays.
  EXPECT_EQ(writeBulletin(fs, "board/LAST.TXT", "today"), 0);
  EXPECT_FALSE(fs.hasFile(ownDead));
  for (const std::string& kept : {ownLive, ownThisRun, foreign, locked, oddShape, linked, otherFolder}) {
    EXPECT_TRUE(fs.hasFile(kept)) << kept;
  }
}

}  // namespace
}  // namespace brisquen
