/*
 * Checks how numbered channels open, read, write and close files, mostly by comparing the error
 * code that failureOf returns for a refused operation. Most tests put a ChannelTable on a file
 * system in memory, with a faulty one in between where a platform call has to fail; the
 * DiskChannels tests repeat the main rules on real files. Reading goes through a 512-byte buffer
 * and follows text file line rules. Written text waits in a buffer, goes out in blocks and takes
 * the old file's place only at the close, so a failed run leaves the old content whole. Caller
 * logs and files read earlier in the run are refused for writing.
 */
#include "prim/channels.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "prim/runerror.h"
#include "support/memoryfilesystem.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::failureOf;

using test::FaultyFileSystem;
using test::TempDir;

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ChannelReading, SplitsLinesByTheTextFileRules) {
  using namespace std::string_literals;
  // A CR ends a line unless the byte just before it is an LF, and an LF right after that CR goes
  // with it. A lone LF is text. In "A\n\r\rB" the first CR is text and the second ends the line. A
  // NUL is dropped but still parts an LF from a CR, so that CR ends the line again. Byte 26 ends
  // the data; literals are split after it because C and A would be read as further hex digits.
  const LineCase cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\n\r\n", {"A", ""}},
      {"A\nB\n", {"A\nB\n"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {"A\rB\r\n", {"A", "B"}},
      {"A\0B\r\n"s, {"AB"}},
      {"A\n\0\rB\r"s, {"A\n", "B"}},
      {"A\n\n\rB\r"s, {"A\n\n\rB"}},
      {"AB\x1a"
       "CD",
       {"AB"}},
      {"\x1a"
       "AB",
       {}},
      {"", {}},
      {std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
      // A CR LF pair split by the 512-byte buffer is still one line end.
      {std::string(511, 'a') + "\r\nB", {std::string(511, 'a'), "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
    MemoryFileSystem fs;
    fs.addFile("F", c.bytes);
    ChannelTable channels(fs);
    channels.openForReading("F", 1);
    for (const auto& line : c.lines) {
      EXPECT_FALSE(channels.atEndOfFile(1));
      EXPECT_EQ(channels.readLine(1).str(), line);
    }
    // Being at the end is no error in itself; reading on from there is, with 62 for lines and
    // bytes alike.
    EXPECT_TRUE(channels.atEndOfFile(1));
    EXPECT_EQ(failureOf([&] { channels.readLine(1); }), 62);
    EXPECT_EQ(failureOf([&] { channels.readBytes(1, 1); }), 62);
    // The length counts the raw bytes, including dropped NULs and whatever follows byte 26.
    EXPECT_EQ(channels.fileLength(1), static_cast<std::int64_t>(c.bytes.size()));
  }
}

// The line rules taken one byte at a time, as a model of what readLine must give.
std::vector<std::string> linesByTheRules(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  // With no byte 26, find gives npos, the largest size_t, and min falls back to the file size.
  const std::size_t end = std::min(file.find('\x1a'), file.size());
  while (i < end) {
    std::string line;
    bool afterLf = false;
    for (; i < end; ++i) {
      const char b = file[i];
      if (b == '\r' && !afterLf) {
        // Steps past the CR and, if there is one, its LF, so the next line starts on fresh text
        // with afterLf false.
        if (++i < end && file[i] == '\n') ++i;
        break;
      }
      if (b != '\0') line += b;
      // Set for a NUL too, which clears it: in LF NUL CR the CR ends the line although the NUL
      // adds nothing.
      afterLf = b == '\n';
    }
    // Also keeps a last line without a line end. After a final CR the outer loop stops first, so
    // no empty line is added.
    lines.push_back(line);
  }
  return lines;
}

TEST(ChannelReading, AgreesWithTheRulesByteByByte) {
  // A fixed seed makes each run test the same files, so the round number in a failure is enough to
  // repeat it.
  std::mt19937 random(1223);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\x1a'};
  for (int round = 0; round < 300; ++round) {
    std::string file(random() % 3000, 'x');
    // A special of 1 draws each byte from the whole alphabet; 60 does so for about one byte in 60
    // and takes a or b otherwise, which gives lines long enough to cross the buffer.
    const unsigned special = 1 + random() % 60;  // from mostly special bytes to few
    for (auto& c : file) c = random() % special == 0 ? alphabet[random() % 6] : alphabet[random() % 2];
    SCOPED_TRACE(round);
    MemoryFileSystem fs;
    fs.addFile("F", file);
    ChannelTable channels(fs);
    channels.openForReading("F", 1);
    std::vector<std::string> lines;
    while (!channels.atEndOfFile(1)) lines.push_back(channels.readLine(1).str());
    ASSERT_EQ(lines, linesByTheRules(file));
  }
}

// A read that fails while a line is taken leaves the text it goes into as it
// was, whatever the line's length (around the 512-byte buffer and the texts'
// inline storage) and whatever path the line takes: straight from the buffer,
// gathered past a NUL, or with an LF inside.
TEST(ChannelReading, AFailedReadLeavesTheTargetUnchanged) {
  using namespace std::string_literals;
  const std::size_t lengths[] = {0, 1, 78, 79, 80, 81, 509, 510, 511, 512, 513, 1021, 1022, 1023, 1024, 1025};
  const std::string leads[] = {"", "\0"s, "\ny"};
  for (const std::size_t length : lengths) {
    for (const std::string& lead : leads) {
      const std::string body = lead + std::string(length, 'x');
      SCOPED_TRACE("line of " + std::to_string(body.size()) + " bytes after \"" +
                   (lead == "\n"   ? "LF"
                    : lead.empty() ? ""
                                   : "NUL") +
                   "\"");
      // The leading NUL is dropped from the line, while the LF and the y after it stay in it.
      const std::string expected = lead == "\ny" ? body : std::string(length, 'x');
      bool failedOnce = false;
      // Fails the first, second, third or fourth read in turn. Short lines need fewer reads, so
      // for them a later fault is not met and the line must arrive whole.
      for (int nth = 1; nth <= 4; ++nth) {
        MemoryFileSystem memory;
        memory.addFile("F", body + "\r\nNEXT\r\n");
        FaultyFileSystem fs(memory);
        fs.failCall(FaultyFileSystem::Call::read, nth, FsFault::ioError);
        ChannelTable channels(fs);
        channels.openForReading("F", 1);
        TextValue target("before");
        const int code = failureOf([&] { channels.readLine(1, target); });
        if (code != 0) {
          failedOnce = true;
          EXPECT_EQ(code, 57) << "read " << nth;
          EXPECT_EQ(target.str(), "before") << "read " << nth;
        } else {
          EXPECT_EQ(target.str(), expected) << "read " << nth;
        }
      }
      // Guards against a loop in which no fault was met and the check on the target never ran.
      EXPECT_TRUE(failedOnce);
    }
  }
}

TEST(ChannelReading, MixesByteAndLineReads) {
  MemoryFileSystem fs;
  fs.addFile("F", "x\r\n\rY\r\n");
  ChannelTable channels(fs);
  channels.openForReading("F", 1);
  // Byte reads give a CR as plain data and do not take the LF after it along.
  EXPECT_EQ(channels.readBytes(1, 1).str(), "x");
  EXPECT_EQ(channels.readBytes(1, 1).str(), "\r");
  // The line starts with the LF left behind; the CR right after it belongs to it.
  EXPECT_EQ(channels.readLine(1).str(), "\n\rY");
  EXPECT_TRUE(channels.atEndOfFile(1));
  // Asking for no bytes works even at the end of the file, where one byte would give 62. A
  // negative count is refused with 5.
  EXPECT_EQ(channels.readBytes(1, 0).str(), "");
  EXPECT_EQ(failureOf([&] { channels.readBytes(1, -1); }), 5);
}

TEST(ChannelReading, PositionsFromOne) {
  MemoryFileSystem fs;
  fs.addFile("F",
             "ABCDE\x1a"
             "Z");
  ChannelTable channels(fs);
  channels.openForReading("F", 1);
  channels.setReadPosition(1, 3);
  EXPECT_EQ(channels.readBytes(1, 1).str(), "C");
  // A refused position leaves the old one in force, so the next line carries on after the C.
  EXPECT_EQ(failureOf([&] { channels.setReadPosition(1, 0); }), 63);
  EXPECT_EQ(channels.readLine(1).str(), "DE");
  EXPECT_TRUE(channels.atEndOfFile(1));
  channels.setReadPosition(1, 7);  // past the byte 26
  EXPECT_EQ(channels.readLine(1).str(), "Z");
  // A position past the last byte is accepted and simply counts as the end of the file.
  channels.setReadPosition(1, 100);
  EXPECT_TRUE(channels.atEndOfFile(1));
  EXPECT_EQ(channels.fileLength(1), 7);
}

TEST(ChannelReading, ReadsNoFurtherThanTheLengthAtTheOpening) {
  // A board appending calls during the run: they are read next time.
  MemoryFileSystem fs;
  const std::string first = std::string(700, 'a') + "\r\nlast line\r\n";
  fs.addFile("LOG", first);
  ChannelTable channels(fs);
  channels.openForReading("LOG", 1);
  // Appending before the first read shows that the limit is fixed by the opening, not by the first
  // filling of the buffer.
  fs.appendTo("LOG", "appended before the first read\r\n");
  EXPECT_EQ(channels.readLine(1).size(), 700u);
  fs.appendTo("LOG", std::string(2000, 'x'));
  EXPECT_EQ(channels.readLine(1).str(), "last line");
  EXPECT_TRUE(channels.atEndOfFile(1));
  EXPECT_EQ(channels.fileLength(1), static_cast<std::int64_t>(first.size()));
  // The first line takes 700 bytes and its line end two, so byte 703 is where the last line
  // begins. Moving the position must not lift the limit either.
  channels.setReadPosition(1, 703);
  EXPECT_EQ(channels.readLine(1).str(), "last line");
  EXPECT_TRUE(channels.atEndOfFile(1));
}

TEST(ChannelReading, RefusesALineTooLongForAText) {
  MemoryFileSystem fs;
  // A text holds up to 32766 bytes here, so the first line just fits and the second is one byte
  // too long.
  fs.addFile("F", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  ChannelTable channels(fs);
  channels.openForReading("F", 1);
  EXPECT_EQ(channels.readLine(1).size(), 32766u);
  EXPECT_EQ(failureOf([&] { channels.readLine(1); }), 5);
  EXPECT_EQ(channels.readLine(1).str(), "");  // the 32767th byte was consumed with the failure
}

TEST(ChannelWriting, WritesBytesUnchangedAndCutsOnFirstWriteOut) {
  MemoryFileSystem fs;
  fs.addFile("OLD", std::string(1000, 'o'));
  fs.addFile("OPENED", std::string(1000, 'u'));
  ChannelTable channels(fs);
  channels.openForWriting("OLD", 1);
  channels.openForWriting("OPENED", 2);
  EXPECT_EQ(fs.contents("OLD").size(), 1000u);  // nothing is cut before the first write-out
  channels.writeText(1, charFromCode(12));
  channels.writeText(1, charFromCode(2));
  channels.writeLine(1, "X");
  channels.writeLine(1, "");
  // Longer than the buffer, so part of it has to go out before the close. Byte 26 has no special
  // meaning when writing.
  const std::string long1300(1300, '\x1a');
  channels.writeLine(1, long1300);
  EXPECT_EQ(fs.contents("OLD"), std::string(1000, 'o'));  // written out, but in place only at the close
  channels.closeChannel(1);
  channels.closeChannel(2);
  EXPECT_EQ(fs.contents("OLD"), "\x0c\x02X\r\n\r\n" + long1300 + "\r\n");
  EXPECT_EQ(fs.contents("OPENED"), "");  // opened for writing and closed with nothing written: empty now
  EXPECT_FALSE(channels.isOpen(1));
  channels.closeChannel(1);  // closing twice does nothing
}

TEST(ChannelWriting, CreatesAMissingFile) {
  MemoryFileSystem fs;
  ChannelTable channels(fs);
  channels.openForWriting("NEW", 1);
  channels.writeLine(1, "hi");
  // A new file does not appear under its name until the close either.
  EXPECT_FALSE(fs.hasFile("NEW"));
  channels.closeChannel(1);
  EXPECT_EQ(fs.contents("NEW"), "hi\r\n");
}

TEST(ChannelOpening, ChecksInOrder) {
  MemoryFileSystem fs;
  fs.addFile("F", "x");
  fs.addFile("G", "y");
  fs.addFolder("DIR");
  ChannelTable channels(fs);
  // Holds the expected code for opening the same path to read and to write; 0 means it opens.
  struct Case {
    std::string path;
    int channel;
    int reading, writing;
  };
  const Case cases[] = {
      {"", 1, 52, 52},       {"A*B", 1, 64, 64},        {"A?", 1, 64, 64},  {"A+B", 1, 64, 64},    {"A\x1f", 1, 64, 64},
      {"A\"", 1, 64, 64},    {"LPT1:", 1, 64, 64},      {"C:+", 1, 64, 64}, {"C:FILE", 1, 68, 68}, {"F", 0, 52, 52},
      {"F", 256, 52, 52},    {"+", 0, 64, 64},  // the name is checked before the channel number
      {"MISSING", 1, 53, 0}, {"NOFOLDER/F", 1, 76, 76}, {"DIR", 1, 75, 75},
  };
  // Each case has to leave its channel closed for the next one. Closing after a refused opening
  // does nothing, even for channel numbers 0 and 256, which are out of range.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(failureOf([&] { channels.openForReading(c.path, c.channel); }), c.reading);
    channels.closeChannel(c.channel);
    EXPECT_EQ(failureOf([&] { channels.openForWriting(c.path, c.channel); }), c.writing);
    channels.closeChannel(c.channel);
  }
}

TEST(ChannelOpening, AnOpenChannelOrFileIsRefused) {
  MemoryFileSystem fs;
  fs.addFile("F", "line\r\n");
  fs.addFile("G", "other\r\n");
  ChannelTable channels(fs);
  channels.openForReading("F", 1);
  EXPECT_EQ(failureOf([&] { channels.openForReading("G", 1); }), 55);
  EXPECT_EQ(channels.readLine(1).str(), "line");  // channel 1 keeps its file
  channels.openForReading("F", 2);                // one file may be read twice
  channels.closeChannel(1);
  channels.closeChannel(2);

  channels.openForWriting("OUT", 1);
  // Two readers may share a file, but a second writer is refused, and the refusal leaves channel 2
  // closed.
  EXPECT_EQ(failureOf([&] { channels.openForWriting("OUT", 2); }), 55);
  EXPECT_FALSE(channels.isOpen(2));
}

TEST(ChannelOpening, AFileReadThisRunIsNeverWritten) {
  MemoryFileSystem fs;
  fs.addFile("LOG", "precious\r\n");
  ChannelTable channels(fs);
  channels.openForReading("LOG", 1);
  channels.closeChannel(1);
  // The content has no "CALLER #" in it, so the refusal rests on the file having been read
  // earlier, and it outlasts the close.
  EXPECT_EQ(failureOf([&] { channels.openForWriting("LOG", 1); }), 75);
  EXPECT_FALSE(channels.isOpen(1));
  EXPECT_EQ(fs.contents("LOG"), "precious\r\n");
}

TEST(ChannelOpening, ABulletinNeverReplacesACallerLog) {
  struct Case {
    const char* what;
    std::string old;
    bool replaced;
  };
  const std::string record = "**** CALLER #7 ****\r\n  ANN called on 12-23-26 at 10:00 at 2400 baud.\r\n";
  const std::string end = "\x05\x10\r\n";  // every bulletin's last line
  // A file is refused if "CALLER #" lies within its first 15001 bytes, unless it is a whole
  // bulletin. That takes a bulletin opening, plain or colour and perhaps after a byte-3 line, and
  // the closing line as the very last bytes. The mark is 8 bytes long: after 14993 others it ends
  // at byte 15001 and counts, after 15001 others it is not seen.
  const Case cases[] = {
      {"a caller log", "log start\r\n" + record, false},
      {"a log that begins with a record", record, false},
      {"the mark at the last byte looked at", std::string(15001 - 8, 'x') + "CALLER #", false},
      {"a byte-3 line alone is no bulletin", "\x03\r\n" + record, false},
      {"an empty file", "", true},
      {"a plain bulletin listing a caller named so", "\x0c\x02   Board\r\n CALLER #9 \r\n" + end, true},
      {"a colour bulletin after a byte-3 line", "\x03\r\n\x1b[2J\x02\x1b[32;40;1m CALLER #9" + end, true},
      {"a plain bulletin after a byte-3 line", "\x03\r\n\x0c\x02 CALLER #9" + end, true},
      {"a bulletin the board has since logged calls to", "\x0c\x02 Board\r\n" + end + record, false},
      {"a bulletin cut before its closing line", "\x0c\x02 CALLER #9\r\n\x05\x10\r", false},
      {"a closing line alone", "CALLER #" + end, false},
      {"another tool's bulletin", "Last callers\r\n1. ANN\r\n", true},
      {"the mark beyond the part looked at", std::string(15001, 'x') + "CALLER #", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.addFile("OLD", c.old);
    ChannelTable channels(fs);
    EXPECT_EQ(failureOf([&] { channels.openForWriting("OLD", 1); }), c.replaced ? 0 : 75);
    EXPECT_EQ(channels.isOpen(1), c.replaced);
    // Where the opening was refused this write fails too; its code is dropped, and the content
    // check below shows that nothing got through.
    failureOf([&] { channels.writeLine(1, "new"); });
    channels.closeChannel(1);
    EXPECT_EQ(fs.contents("OLD"), c.replaced ? "new\r\n" : c.old);
    // Looking into the old file must not leave a handle behind, whether the opening succeeds or
    // not.
    EXPECT_EQ(fs.openHandles(), 0u);
  }
}

TEST(ChannelOpening, AHeadThatCannotBeReadIsNotReplaced) {
  MemoryFileSystem memory;
  memory.addFile("OLD", "old bulletin\r\n");
  memory.addFile("EMPTY", "");
  FaultyFileSystem fs(memory);
  // Only the first readAt fails. An unreadable start is treated like a caller log, since nothing
  // shows that the file may be replaced.
  fs.failCall(FaultyFileSystem::Call::readAt, 1, FsFault::ioError);
  ChannelTable channels(fs);
  EXPECT_EQ(failureOf([&] { channels.openForWriting("OLD", 1); }), 75);
  EXPECT_EQ(memory.contents("OLD"), "old bulletin\r\n");
  EXPECT_EQ(memory.openHandles(), 0u);
  channels.openForWriting("EMPTY", 1);  // nothing to look at: no head is read
  // The fault is used up, so the same file now opens: the earlier refusal left no mark on it.
  channels.openForWriting("OLD", 2);
}

TEST(ChannelOpening, ADeviceIsWrittenButNeverRead) {
  MemoryFileSystem fs;
  fs.addDevice("ZERO", std::string(100, '\0'));
  fs.addDevice("LOGDEV", "CALLER #1\r\n");
  ChannelTable channels(fs);
  EXPECT_EQ(failureOf([&] { channels.openForReading("ZERO", 1); }), 75);
  EXPECT_FALSE(channels.isOpen(1));
  EXPECT_EQ(fs.openHandles(), 0u);
  // The content would be refused in an ordinary file, so this passes only because a device is not
  // looked into.
  channels.openForWriting("LOGDEV", 1);  // a device is no caller log, whatever it gives
  channels.writeLine(1, "bulletin");
  channels.closeChannel(1);
}

TEST(ChannelOperations, FailOnTheWrongChannel) {
  MemoryFileSystem fs;
  fs.addFile("F", "x");
  ChannelTable channels(fs);
  EXPECT_EQ(failureOf([&] { channels.readLine(1); }), 52);
  EXPECT_EQ(failureOf([&] { channels.readBytes(1, 1); }), 52);
  EXPECT_EQ(failureOf([&] { channels.atEndOfFile(1); }), 52);
  EXPECT_EQ(failureOf([&] { channels.fileLength(1); }), 52);
  EXPECT_EQ(failureOf([&] { channels.setReadPosition(1, 1); }), 52);
  EXPECT_EQ(failureOf([&] { channels.writeLine(1, "x"); }), 52);
  // Channels run from 1 to 255; a number outside that range gives the same 52 as a channel that is
  // not open.
  EXPECT_EQ(failureOf([&] { channels.writeText(0, "x"); }), 52);
  EXPECT_EQ(failureOf([&] { channels.writeText(256, "x"); }), 52);
  channels.openForReading("F", 1);
  channels.openForWriting("W", 2);
  EXPECT_EQ(failureOf([&] { channels.writeLine(1, "x"); }), 54);
  EXPECT_EQ(failureOf([&] { channels.writeText(1, "x"); }), 54);
  // The codes differ by direction. Writing to a channel opened for reading gives 54, but reading
  // lines or bytes from one opened for writing gives 62, as at the end of a file; asking it for
  // the end gives 54.
  EXPECT_EQ(failureOf([&] { channels.readLine(2); }), 62);
  EXPECT_EQ(failureOf([&] { channels.readBytes(2, 1); }), 62);
  EXPECT_EQ(failureOf([&] { channels.atEndOfFile(2); }), 54);
  channels.writeText(2, "abc");
  EXPECT_EQ(channels.fileLength(2), 3);  // what waits is written out first
}

TEST(ChannelFaults, AFullDiskClosesTheChannel) {
  MemoryFileSystem memory;
  memory.addFile("OUT", "old bulletin\r\n");
  FaultyFileSystem fs(memory);
  fs.shortWrite(2, 100);
  ChannelTable channels(fs);
  channels.openForWriting("OUT", 1);
  const std::string block(512, 'x');
  channels.writeText(1, block);
  channels.writeText(1, block);  // fills the buffer again; the first block goes out
  // This byte finds the buffer full and sends the second block out, which is the write set up to
  // fall short.
  EXPECT_EQ(failureOf([&] { channels.writeText(1, "y"); }), 61);
  EXPECT_FALSE(channels.isOpen(1));
  EXPECT_EQ(failureOf([&] { channels.writeLine(1, "z"); }), 52);
  channels.closeChannel(1);
  EXPECT_EQ(memory.contents("OUT"), "old bulletin\r\n");  // a cut bulletin never takes a whole one's place
  EXPECT_EQ(memory.openHandles(), 0u);
}

TEST(ChannelFaults, MapPlatformRefusalsToCodes) {
  using Call = FaultyFileSystem::Call;
  struct Case {
    const char* what;
    Call call;
    FsFault fault;
    int code;
    bool stillOpen;
  };
  // Of these faults only the lack of space closes the channel; after the others it stays open and
  // its owner has to close it.
  const Case cases[] = {
      {"read I/O error", Call::read, FsFault::ioError, 57, true},
      {"read refused", Call::read, FsFault::accessDenied, 75, true},
      {"read while locked", Call::read, FsFault::busy, 70, true},
      {"size refused", Call::size, FsFault::other, 63, true},
      {"position refused", Call::setPosition, FsFault::other, 63, true},
      {"write I/O error", Call::write, FsFault::ioError, 25, true},
      {"write on read-only medium", Call::write, FsFault::readOnly, 70, true},
      {"write refused", Call::write, FsFault::accessDenied, 75, true},
      {"write past quota", Call::write, FsFault::noSpace, 61, false},
      {"cut refused", Call::cut, FsFault::accessDenied, 75, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem memory;
    memory.addFile("IN", std::string(2000, 'a'));
    FaultyFileSystem fs(memory);
    fs.failCall(c.call, 1, c.fault);
    ChannelTable channels(fs);
    const bool writing = c.call == Call::write || c.call == Call::cut;
    int code;
    if (writing) {
      channels.openForWriting("OUT", 1);
      // 500 bytes fit into the buffer and go nowhere yet. The 600 that follow overflow it, which
      // forces the first cut and write, so the fault is met inside failureOf.
      channels.writeText(1, std::string(500, 'w'));
      code = failureOf([&] { channels.writeText(1, std::string(600, 'w')); });
    } else {
      channels.openForReading("IN", 1);
      code = failureOf([&] {
        // The size and position cases fail here, before the line is read; for the read cases both
        // conditions are false and readLine meets the fault.
        if (c.call == Call::size) channels.fileLength(1);
        if (c.call == Call::setPosition) channels.setReadPosition(1, 10);
        channels.readLine(1);
      });
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(channels.isOpen(1), c.stillOpen);
    // The close may fail as well, since text can still be waiting, but it has to release the
    // channel all the same.
    failureOf([&] { channels.closeChannel(1); });
    EXPECT_FALSE(channels.isOpen(1));
  }
}

TEST(ChannelFaults, OpeningRefusals) {
  using Call = FaultyFileSystem::Call;
  // Each row gives the fault, the code for reading and the code for writing. They differ for
  // noRoom and other only: 53 when reading, 67 when writing.
  const std::tuple<FsFault, int, int> cases[] = {
      {FsFault::busy, 70, 70},         {FsFault::readOnly, 70, 70},     {FsFault::nameTooLong, 64, 64},
      {FsFault::ioError, 57, 57},      {FsFault::noRoom, 53, 67},       {FsFault::other, 53, 67},
      {FsFault::accessDenied, 75, 75}, {FsFault::unidentified, 75, 75},
  };
  for (const auto& [fault, reading, writing] : cases) {
    MemoryFileSystem memory;
    memory.addFile("F", "x");
    FaultyFileSystem fs(memory);
    fs.failCall(Call::openForRead, 1, fault);
    fs.failCall(Call::openForWrite, 1, fault);
    ChannelTable channels(fs);
    EXPECT_EQ(failureOf([&] { channels.openForReading("F", 1); }), reading);
    EXPECT_EQ(failureOf([&] { channels.openForWriting("G", 1); }), writing);
    EXPECT_FALSE(channels.isOpen(1));
  }
}

TEST(ChannelFaults, AFailingCloseStillReleasesTheChannel) {
  MemoryFileSystem memory;
  memory.addFile("OUT", "kept\r\n");
  FaultyFileSystem fs(memory);
  fs.failCall(FaultyFileSystem::Call::close, 1, FsFault::ioError);
  ChannelTable channels(fs);
  channels.openForWriting("OUT", 1);
  channels.writeLine(1, "new");
  // The error is reported only after the channel and its handles are released, and the new text
  // does not replace the old file.
  EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 57);
  EXPECT_FALSE(channels.isOpen(1));
  EXPECT_EQ(memory.contents("OUT"), "kept\r\n");
  EXPECT_EQ(memory.openHandles(), 0u);
}

// The same operations on the real file system, with faults the OS makes itself.
class DiskChannels : public testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<FileSystem> fs = platform::fileSystem();
  ChannelTable channels{*fs};
};

TEST_F(DiskChannels, ReportsMissingFilesFoldersAndDirectories) {
  dir.write("file", "x");
  std::filesystem::create_directory(dir.file("sub"));
  EXPECT_EQ(failureOf([&] { channels.openForReading(dir.file("missing"), 1); }), 53);
  EXPECT_EQ(failureOf([&] { channels.openForReading(dir.file("nofolder/x"), 1); }), 76);
  // A plain file in the place of a folder counts as a missing folder, hence 76 and not 53.
  EXPECT_EQ(failureOf([&] { channels.openForReading(dir.file("file/x"), 1); }), 76);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file("nofolder/x"), 1); }), 76);
  EXPECT_EQ(failureOf([&] { channels.openForReading(dir.file("sub"), 1); }), 75);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file("sub"), 1); }), 75);
#ifdef _WIN32
  EXPECT_NE(failureOf([&] { channels.openForReading(dir.file(std::string(300, 'n')), 1); }), 0);
#else
  // 300 bytes is more than the 255 that common POSIX file systems allow for one name.
  EXPECT_EQ(failureOf([&] { channels.openForReading(dir.file(std::string(300, 'n')), 1); }), 64);
#endif
  EXPECT_TRUE(channels.openChannels().empty());
}

TEST_F(DiskChannels, FindsNamesWhateverTheirCase) {
  std::filesystem::create_directory(dir.file("Board"));
  dir.write("Board/List.Cfg", "found\r\n");
#ifndef _WIN32
  // Two names that differ only in case need a file system that keeps them apart, so Windows is
  // left out.
  dir.write("Board/a.txt", "lower\r\n");
  dir.write("Board/A.TXT", "upper\r\n");
#endif
  std::string upper = dir.path() + "/BOARD/LIST.CFG";
  channels.openForReading(upper, 1);
  EXPECT_EQ(channels.readLine(1).str(), "found");
  channels.closeChannel(1);
#ifndef _WIN32
  // Neither name matches exactly. Capital A is 65 and small a is 97, so A.TXT comes first.
  channels.openForReading(dir.path() + "/board/a.Txt", 1);  // several match: the first in byte order
  EXPECT_EQ(channels.readLine(1).str(), "upper");
  channels.closeChannel(1);
#endif
  channels.openForWriting(dir.path() + "/BOARD/New.Txt", 1);  // a new file keeps its name as written
  channels.closeChannel(1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("Board/New.Txt")));
}

TEST_F(DiskChannels, CatchesOneFileUnderTwoNames) {
  dir.write("out.txt", "");
  std::filesystem::create_hard_link(dir.file("out.txt"), dir.file("hard.txt"));
  channels.openForWriting(dir.file("out.txt"), 1);
  // The three names reach the same file by case, by hard link and by a longer path, so comparing
  // path strings would not catch them.
  for (const char* name : {"OUT.TXT", "hard.txt", "./out.txt"}) {
    EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file(name), 2); }), 55) << name;
  }
#ifndef _WIN32
  std::filesystem::create_symlink(dir.file("out.txt"), dir.file("link.txt"));
  EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file("link.txt"), 2); }), 55);
#endif
  // Nor is one that is not there yet: both would be put in place as one file.
  channels.openForWriting(dir.file("new.txt"), 3);
  for (const char* name : {"NEW.TXT", "./new.txt"}) {
    EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file(name), 4); }), 55) << name;
  }
  // A different new name still opens, on the channel refused just before, so a refusal leaves
  // channel 4 free.
  EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file("other.txt"), 4); }), 0);
}

TEST_F(DiskChannels, WritesToADeviceWithoutCuttingIt) {
  channels.openForWriting(test::nullDevice, 1);
  // 2000 bytes overflow the buffer, so the device is written to before the close and not only by
  // it.
  channels.writeLine(1, std::string(2000, 'x'));
  EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
}

TEST_F(DiskChannels, ACharacterDeviceIsNeverRead) {
  // An endless device would never come to an end of file. The null device is refused as well, so
  // the rule goes by the kind of file and not by what it gives.
  for (const char* device : {test::endlessDevice, test::nullDevice}) {
    EXPECT_EQ(failureOf([&] { channels.openForReading(device, 1); }), 75) << device;
  }
  EXPECT_TRUE(channels.openChannels().empty());
}

TEST_F(DiskChannels, ACallerLogUnderAnotherNameIsNeverReplaced) {
  // Never opened this run, so only its content tells what it is.
  dir.write("callers.log", "**** CALLER #1 ****\r\n");
  std::filesystem::create_hard_link(dir.file("callers.log"), dir.file("link.log"));
  for (const char* name : {"CALLERS.LOG", "./callers.log", "link.log"}) {
    EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file(name), 1); }), 75) << name;
  }
  EXPECT_EQ(dir.read("callers.log"), "**** CALLER #1 ****\r\n");
}

TEST_F(DiskChannels, AFileReadThisRunIsNotWrittenUnderAnotherName) {
  dir.write("callers.log", "precious\r\n");
  channels.openForReading(dir.file("callers.log"), 1);
  channels.closeChannel(1);
  // The content has no caller mark, so only recognising the file itself under its other spelling
  // can give 75 here.
  EXPECT_EQ(failureOf([&] { channels.openForWriting(dir.file("CALLERS.LOG"), 1); }), 75);
  EXPECT_EQ(dir.read("callers.log"), "precious\r\n");
}

#ifndef _WIN32
// Runs body in a child process and returns the failure code it exits with.
int inChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // _exit ends the child without running destructors or the test framework's cleanup, so the
  // temporary folder stays for the parent. The status carries 8 bits, so body must return 0 to
  // 255.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which matches none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DiskChannels, AReadOnlyFileRefusesAnUnprivilegedWriter) {
  dir.write("ro.txt", "keep");
  ::chmod(dir.file("ro.txt").c_str(), 0444);
  ::chmod(dir.path().c_str(), 0755);
  const int code = inChild([&] {
    // Root may write to read-only files, so the child gives up its rights first. The group has to
    // go before the user, since after setuid the process may no longer change it. 200 marks a
    // failed change and cannot pass for 75. The folder was set to 0755 so that the new user can
    // still enter it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 200;
    return failureOf([&] { channels.openForWriting(dir.file("ro.txt"), 1); });
  });
  EXPECT_EQ(code, 75);
  EXPECT_EQ(dir.read("ro.txt"), "keep");
}

TEST_F(DiskChannels, AFileSizeLimitIsAFullDisk) {
  const int codes = inChild([&] {
    // Passing the limit raises SIGXFSZ, which by default ends the process; once ignored, the write
    // fails with an error instead. The limit is set in the child only, so the test process keeps
    // its own.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    channels.openForWriting(dir.file("big.txt"), 1);
    // The first 512 bytes go out and the other 512 wait. The next call has to send those, and 1024
    // bytes is over the limit of 1000.
    channels.writeText(1, std::string(1024, 'x'));
    const int first = failureOf([&] { channels.writeText(1, std::string(600, 'x')); });
    const int after = failureOf([&] { channels.writeLine(1, "more"); });
    // Packs both results into one exit status: 61 for the full disk, doubled, plus 1 if the
    // channel was closed by it, gives 123, which fits into 8 bits.
    return first * 2 + (after == 52 ? 1 : 0);
  });
  EXPECT_EQ(codes, 61 * 2 + 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("big.txt")));  // nothing was there, nothing is
}
#else
// Keeps the test names the same on both platforms, so that Windows reports a skip and not a
// missing test.
TEST_F(DiskChannels, AReadOnlyFileRefusesAnUnprivilegedWriter) {
  GTEST_SKIP() << "user 65534 is POSIX; WindowsChannels.AReadOnlyFileIsNotWritten tries the attribute";
}
TEST_F(DiskChannels, AFileSizeLimitIsAFullDisk) { GTEST_SKIP() << "a file size limit (RLIMIT_FSIZE) is POSIX"; }
#endif

}  // namespace
}  // namespace brisquen
