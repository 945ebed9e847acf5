// ChannelTable: numbered file channels 1 to 255 over the FileSystem.
//
// A channel holds at most one open file, for reading or for writing, with one
// 512-byte buffer. Reading follows the text-file rules of the board's home
// platform: a line ends at CR (an LF right after it is consumed), an LF alone
// does not end a line, byte 0 is dropped from lines and byte 26 ends the data.
// Writing passes every byte through unchanged; a file opened for writing loses
// its old content at its first write-out. Each failure is a RunError with the
// code the program reports.
//
// A bulletin is never seen torn: the file system puts what a channel wrote in
// place when the channel is closed, and a channel whose writing failed is
// closed without putting it in place, so the file keeps what it held.
//
// Protections beyond the classic rules, each decided on the file actually
// opened: a file this run has opened for reading (the configuration, the caller
// log) is never opened for writing (75); nor is any file that looks like a
// caller log, one whose head holds "CALLER #" without being a whole bulletin
// (75); only regular files are ever cut, so a bulletin may go to a device;
// and a character device is never read (75), since it never ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prim/filesystem.h"
#include "prim/text.h"

namespace brisquen {

/// The highest channel number; channels are 1 to this.
inline constexpr int highestChannel = 255;

/// How much of a caller log a run reads at most: its last bytes, this many.
/// The guard looks at as much of an old file before a bulletin replaces it.
inline constexpr std::int64_t logTailBytes = 15001;

class ChannelTable {
 public:
  static constexpr int bufferSize = 512;

  explicit ChannelTable(FileSystem& fs) : fs_(fs) {}
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void openForReading(const TextValue& path, int channel);
  void openForWriting(const TextValue& path, int channel);
  /// Writes out what waits, closes, releases; nothing for a closed channel.
  /// The channel is released even when the write-out fails.
  void closeChannel(int channel);
  TextValue readLine(int channel);
  /// The same line into a text that keeps its storage from line to line (the
  /// caller log's lines): into is changed only when the whole line was read.
  void readLine(int channel, TextValue& into);
  TextValue readBytes(int channel, int count);
  bool atEndOfFile(int channel);
  std::int64_t fileLength(int channel);
  /// Byte p (from 1) becomes the next byte read.
  void setReadPosition(int channel, std::int64_t p);
  void writeText(int channel, std::string_view text);
  void writeLine(int channel, std::string_view text);

  bool isOpen(int channel) const;
  std::vector<int> openChannels() const;

 private:
  enum class Mode { reading, writing };
  struct FileChannel {
    Mode mode = Mode::reading;
    FileHandle handle = -1;
    FileIdentity identity;
    bool regular = true;
    std::array<char, bufferSize> buffer{};
    int fill = 0;
    int index = 0;
    bool endReached = false;
    bool emptyPending = false;
    std::int64_t position = 0;  // reading: where the next refill starts in the file
    std::int64_t limit = -1;    // reading: the file's length at the opening; -1 for no limit
    bool failed = false;        // writing: a write-out failed, so close keeps the old file
  };

  void checkOpening(const TextValue& path, int channel) const;
  void install(int channel, Mode mode, const OpenResult& opened);
  /// Closes what an opening got and fails it with code.
  [[noreturn]] void refuse(const OpenResult& opened, int code);
  FileChannel& openChannel(int channel);
  /// The next byte from the buffer, refilled 512 bytes at a time; nothing at
  /// the end of the data or at a byte 26, which is never delivered.
  std::optional<unsigned char> takeByte(FileChannel& ch);
  /// Reads the next 512 bytes into an emptied buffer; false at the end of the data.
  bool refill(FileChannel& ch);
  /// Hands the waiting bytes to the platform, cutting the file first when due;
  /// a short write is a full disk and closes the channel.
  void writeOut(int channel);
  void putBytes(int channel, std::string_view bytes);

  FileSystem& fs_;
  std::array<std::unique_ptr<FileChannel>, highestChannel + 1> table_;
  std::string lineBuffer_;  // where readLine gathers a line
  std::vector<FileIdentity> filesRead_;
};

}  // namespace brisquen
