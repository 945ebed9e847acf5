#include "prim/channels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "prim/failurecodes.h"
#include "prim/runerror.h"
#include "prim/scans.h"

namespace brisquen {

namespace {

using namespace failure;

// The longest line a text can take: the longest text less one byte.
constexpr std::size_t longestLine = TextValue::maxLength - 1;

// How much of an old file is looked at before it may be replaced by a bulletin:
// as much as a run reads of a caller log.
constexpr auto headLength = static_cast<std::size_t>(logTailBytes);

// How every bulletin ends: its closing line.
constexpr std::string_view bulletinEnd("\x05\x10\r\n");

// A whole bulletin, one that begins as a bulletin begins and ends as every
// bulletin ends, is replaced whatever it holds; any other file is replaced
// unless its head holds the mark of a caller record. So a bulletin that a
// board has since appended records to is a caller log.
constexpr std::size_t bulletinStartLength = 8;  // the longest start, a clearing line included

bool isWholeBulletin(std::string_view start, std::string_view tail) {
  if (start.substr(0, 3) == "\x03\r\n") start.remove_prefix(3);
  const bool beginsAsBulletin = start.substr(0, 2) == "\x0c\x02" || start.substr(0, 5) == "\x1b[2J\x02";
  return beginsAsBulletin && tail == bulletinEnd;
}

// (A search led by the C library's memchr: quickest over a long head in which
// the mark's first byte is rare.)
bool holdsCallerRecordMark(std::string_view head) { return head.find("CALLER #") != std::string_view::npos; }

bool validChannel(int channel) { return channel >= 1 && channel <= highestChannel; }

// Bytes a file name may not hold, wherever they stand; after an optional drive
// prefix such as "C:", a few more.
bool badName(std::string_view path) {
  for (const char c : path) {
    if (c == '*' || c == '?' || static_cast<unsigned char>(c) < 32) return true;
  }
  const std::size_t from = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  return path.substr(from).find_first_of("\"+,:;<=>[]|") != std::string_view::npos;
}

// The conditions of the drive itself, whatever the operation; 0 for the others.
int driveCode(FsFault f) {
  switch (f) {
    case FsFault::noDrive:
      return deviceUnavailable;
    case FsFault::notReady:
      return diskNotReady;
    case FsFault::badMedium:
      return diskMediaError;
    case FsFault::writeFault:
      return deviceFault;
    case FsFault::ioError:
      return deviceIoError;
    default:
      return 0;
  }
}

// An opening refused by the platform; what is left over differs between the two.
int openCode(FsFault f, int otherwise) {
  switch (f) {
    case FsFault::noFolder:
      return pathNotFound;
    case FsFault::isFolder:
    case FsFault::accessDenied:
    case FsFault::unidentified:
      return pathFileAccessError;
    case FsFault::busy:
    case FsFault::heldOpen:
    case FsFault::readOnly:
      return permissionDenied;
    case FsFault::nameTooLong:
      return badFileName;
    default: {
      const int drive = driveCode(f);
      return drive != 0 ? drive : otherwise;
    }
  }
}

int readCode(FsFault f) {
  if (const int drive = driveCode(f); drive != 0) return drive;
  if (f == FsFault::busy) return permissionDenied;
  return pathFileAccessError;
}

int writeCode(FsFault f) {
  switch (f) {
    case FsFault::noSpace:
      return diskFull;
    case FsFault::ioError:
      return deviceFault;  // failed while writing: a write fault
    case FsFault::readOnly:
    case FsFault::busy:
      return permissionDenied;
    default: {
      const int drive = driveCode(f);
      return drive != 0 ? drive : pathFileAccessError;
    }
  }
}

// A close that could not put the file in place.
int closeCode(FsFault f) {
  switch (f) {
    case FsFault::noSpace:
      return diskFull;
    case FsFault::busy:
    case FsFault::heldOpen:
      return permissionDenied;
    default:
      return deviceIoError;
  }
}

}  // namespace

bool ChannelTable::isOpen(int channel) const {
  return validChannel(channel) && table_[static_cast<std::size_t>(channel)] != nullptr;
}

std::vector<int> ChannelTable::openChannels() const {
  std::vector<int> open;
  for (int c = 1; c <= highestChannel; ++c) {
    if (isOpen(c)) open.push_back(c);
  }
  return open;
}

ChannelTable::FileChannel& ChannelTable::openChannel(int channel) {
  if (!isOpen(channel)) throw RunError(badFileNameOrNumber);
  return *table_[static_cast<std::size_t>(channel)];
}

void ChannelTable::checkOpening(const TextValue& path, int channel) const {
  if (path.empty()) throw RunError(badFileNameOrNumber);
  if (badName(path.bytes())) throw RunError(badFileName);
  if (!validChannel(channel)) throw RunError(badFileNameOrNumber);
  if (isOpen(channel)) throw RunError(fileAlreadyOpen);
}

void ChannelTable::openForReading(const TextValue& path, int channel) {
  checkOpening(path, channel);
  const OpenResult opened = fs_.openForRead(path.str());
  if (opened.fault != FsFault::none) throw RunError(openCode(opened.fault, fileNotFound));
  // A device gives bytes for ever (a terminal, /dev/zero): the run would never end.
  if (opened.file.kind == FileKind::charDevice) refuse(opened, pathFileAccessError);
  filesRead_.push_back(opened.file.identity);
  install(channel, Mode::reading, opened);
}

void ChannelTable::install(int channel, Mode mode, const OpenResult& opened) {
  auto ch = std::make_unique<FileChannel>();
  ch->mode = mode;
  ch->handle = opened.handle;
  ch->identity = opened.file.identity;
  ch->regular = opened.file.kind == FileKind::regular;
  // A file is read no further than its length at the opening: a board that
  // appends meanwhile costs the run nothing, and is read next time.
  ch->limit = ch->regular ? opened.file.size : -1;
  ch->emptyPending = mode == Mode::writing;  // the first write-out cuts the old content
  table_[static_cast<std::size_t>(channel)] = std::move(ch);
}

void ChannelTable::refuse(const OpenResult& opened, int code) {
  fs_.discard(opened.handle);
  throw RunError(code);
}

void ChannelTable::openForWriting(const TextValue& path, int channel) {
  checkOpening(path, channel);
  const OpenResult opened = fs_.openForWrite(path.str());
  // Every test is made on the file the handle holds, whatever name led to it.
  const FileIdentity& id = opened.file.identity;
  auto heldByAChannel = [&] {
    for (const auto& ch : table_) {
      if (ch && ch->identity == id) return true;
    }
    return false;
  };
  if (opened.fault != FsFault::none) {
    // A system that locks open files refuses the second opener: one of ours is the first.
    if (opened.identified && heldByAChannel()) throw RunError(fileAlreadyOpen);
    throw RunError(openCode(opened.fault, tooManyFiles));
  }
  if (heldByAChannel()) refuse(opened, fileAlreadyOpen);
  for (const auto& read : filesRead_) {
    if (read == id) refuse(opened, pathFileAccessError);
  }
  if (opened.file.kind == FileKind::regular && opened.file.size > 0) {
    // Its start and its end first: a whole bulletin needs no more reading.
    char start[bulletinStartLength];
    const IoResult got = fs_.readAt(opened.handle, 0, start, sizeof start);
    if (got.fault != FsFault::none) refuse(opened, pathFileAccessError);
    char tail[bulletinEnd.size()];
    const std::int64_t tailAt = opened.file.size - static_cast<std::int64_t>(sizeof tail);
    const IoResult end = tailAt < 0 ? IoResult{} : fs_.readAt(opened.handle, tailAt, tail, sizeof tail);
    if (end.fault != FsFault::none) refuse(opened, pathFileAccessError);
    if (!isWholeBulletin(std::string_view(start, got.count), std::string_view(tail, end.count))) {
      const std::unique_ptr<char[]> head(new char[headLength]);  // left unfilled: only what is read is looked at
      const IoResult read = fs_.readAt(opened.handle, 0, head.get(), headLength);
      if (read.fault != FsFault::none) refuse(opened, pathFileAccessError);
      if (holdsCallerRecordMark(std::string_view(head.get(), read.count))) refuse(opened, pathFileAccessError);
    }
  }
  install(channel, Mode::writing, opened);
}

void ChannelTable::closeChannel(int channel) {
  if (!isOpen(channel)) return;
  auto& slot = table_[static_cast<std::size_t>(channel)];
  int failure = 0;
  if (slot->mode == Mode::writing) {
    try {
      writeOut(channel);
    } catch (const RunError& e) {
      failure = e.code();
    }
  }
  if (slot) {  // a full disk has already closed it
    if (slot->failed) {
      fs_.discard(slot->handle);  // what was written is not whole: the old file stays
      slot.reset();
    } else {
      const FsFault closed = fs_.close(slot->handle);
      slot.reset();
      // What is written in place, or put in place, at the close can still
      // find the medium full, or the old file held by another program.
      if (failure == 0 && closed != FsFault::none) failure = closeCode(closed);
    }
  }
  if (failure != 0) throw RunError(failure);
}

bool ChannelTable::refill(FileChannel& ch) {
  std::size_t ask = bufferSize;
  if (ch.limit >= 0) ask = static_cast<std::size_t>(std::clamp<std::int64_t>(ch.limit - ch.position, 0, bufferSize));
  const IoResult got = ask == 0 ? IoResult{} : fs_.read(ch.handle, ch.buffer.data(), ask);
  if (got.fault != FsFault::none) throw RunError(readCode(got.fault));
  if (got.count == 0) {
    ch.endReached = true;
    return false;
  }
  ch.position += static_cast<std::int64_t>(got.count);
  ch.fill = static_cast<int>(got.count);
  ch.index = 0;
  return true;
}

inline std::optional<unsigned char> ChannelTable::takeByte(FileChannel& ch) {
  if (ch.endReached) return std::nullopt;
  if (ch.index == ch.fill && !refill(ch)) return std::nullopt;
  const auto byte = static_cast<unsigned char>(ch.buffer[static_cast<std::size_t>(ch.index)]);
  if (byte == 26) {
    ch.endReached = true;
    return std::nullopt;
  }
  ++ch.index;
  return byte;
}

TextValue ChannelTable::readLine(int channel) {
  TextValue line;
  readLine(channel, line);
  return line;
}

void ChannelTable::readLine(int channel, TextValue& into) {
  FileChannel& ch = openChannel(channel);
  if (ch.mode == Mode::writing) throw RunError(inputPastEnd);
  if (!takeByte(ch)) throw RunError(inputPastEnd);
  --ch.index;  // taken again below
  // The line is gathered in the line buffer and given to into only when it is
  // whole, so a read that fails on the way leaves into as it was.
  std::string& line = lineBuffer_;
  line.clear();
  constexpr std::size_t shortLine = 80;  // most lines fit in one allocation
  try {
    line.reserve(shortLine);
  } catch (const std::bad_alloc&) {
    throw RunError(outOfStringSpace);
  }
  auto append = [&](const char* from, std::size_t n) {
    // Past the longest line, the byte that does not fit is taken all the same.
    if (line.size() + n > longestLine) throw RunError(illegalFunctionCall);
    try {
      line.append(from, n);
    } catch (const std::bad_alloc&) {
      throw RunError(outOfStringSpace);
    }
  };
  bool afterLf = false;
  for (;;) {
    // Ordinary bytes are taken a run at a time, straight from the buffer.
    // (CR, LF, 0, and 26, which ends the data, are each treated otherwise.)
    const char* const start = ch.buffer.data() + ch.index;
    const auto held = static_cast<std::size_t>(ch.fill - ch.index);
    const std::size_t n = firstOf<'\r', '\n', '\0', '\x1a'>(std::string_view(start, held));
    if (line.empty() && !afterLf && n + 1 < held && start[n] == '\r') {
      // The whole line, its CR and the byte after it are in the buffer: nothing
      // more is read, and the bytes go straight into the text.
      into.assign(std::string_view(start, n));
      ch.index += static_cast<int>(n) + 1;
      if (ch.buffer[static_cast<std::size_t>(ch.index)] == '\n') ++ch.index;
      return;
    }
    if (n != 0) {
      const std::size_t space = longestLine - std::min(line.size(), longestLine);
      ch.index += static_cast<int>(std::min(n, space + 1));
      append(start, n);
      afterLf = false;
    }
    const auto byte = takeByte(ch);
    if (!byte) break;
    const unsigned char b = *byte;
    if (!afterLf && b == 13) {
      if (auto next = takeByte(ch); next && *next != 10) --ch.index;
      break;
    }
    if (b == 0) {
      afterLf = false;  // dropped
    } else {
      const char c = static_cast<char>(b);
      append(&c, 1);
      afterLf = b == 10;  // a CR after an LF, or any other byte, ends that state
    }
  }
  into.assign(line);
}

TextValue ChannelTable::readBytes(int channel, int count) {
  FileChannel& ch = openChannel(channel);
  if (ch.mode == Mode::writing) throw RunError(inputPastEnd);
  if (count < 0 || count > static_cast<int>(TextValue::maxLength)) throw RunError(illegalFunctionCall);
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const auto byte = takeByte(ch);
    if (!byte) throw RunError(inputPastEnd);
    bytes.push_back(static_cast<char>(*byte));
  }
  return TextValue(bytes);
}

bool ChannelTable::atEndOfFile(int channel) {
  FileChannel& ch = openChannel(channel);
  if (ch.mode == Mode::writing) throw RunError(badFileMode);
  if (ch.endReached) return true;
  if (!takeByte(ch)) return true;
  --ch.index;
  return false;
}

std::int64_t ChannelTable::fileLength(int channel) {
  FileChannel& ch = openChannel(channel);
  if (ch.mode == Mode::writing) writeOut(channel);
  const FileChannel& now = openChannel(channel);
  const SizeResult size = fs_.size(now.handle);
  if (size.fault != FsFault::none) throw RunError(badRecordNumber);
  // What was appended since the opening is not read this run.
  if (now.mode == Mode::reading && now.limit >= 0) return std::min(size.size, now.limit);
  return size.size;
}

void ChannelTable::setReadPosition(int channel, std::int64_t p) {
  FileChannel& ch = openChannel(channel);
  if (ch.mode == Mode::writing) writeOut(channel);
  if (p <= 0) throw RunError(badRecordNumber);
  FileChannel& still = openChannel(channel);
  still.fill = 0;
  still.index = 0;
  if (fs_.setPosition(still.handle, p - 1) != FsFault::none) throw RunError(badRecordNumber);
  still.position = p - 1;
  still.endReached = false;
}

void ChannelTable::writeOut(int channel) {
  FileChannel& ch = openChannel(channel);
  if (ch.emptyPending) {
    if (ch.regular) {  // a device or a FIFO has nothing to cut
      const FsFault cut = fs_.cutToEmpty(ch.handle);
      if (cut != FsFault::none) {
        ch.failed = true;
        throw RunError(writeCode(cut));
      }
    }
    ch.emptyPending = false;
  }
  if (ch.fill == 0) return;
  const auto handed = static_cast<std::size_t>(ch.fill);
  ch.fill = 0;
  const IoResult put = fs_.write(ch.handle, ch.buffer.data(), handed);
  if (put.fault == FsFault::none && put.count == handed) return;
  const int code = put.fault == FsFault::none ? diskFull : writeCode(put.fault);
  // Whatever the fault, what this channel writes can no longer be whole: the
  // file keeps its old content.
  ch.failed = true;
  if (code == diskFull) {
    fs_.discard(ch.handle);
    table_[static_cast<std::size_t>(channel)].reset();
  }
  throw RunError(code);
}

void ChannelTable::putBytes(int channel, std::string_view bytes) {
  while (!bytes.empty()) {
    FileChannel& ch = openChannel(channel);
    if (ch.fill == bufferSize) writeOut(channel);
    FileChannel& now = openChannel(channel);
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(bufferSize - now.fill));
    std::memcpy(now.buffer.data() + now.fill, bytes.data(), n);
    now.fill += static_cast<int>(n);
    bytes.remove_prefix(n);
  }
}

void ChannelTable::writeText(int channel, std::string_view text) {
  if (openChannel(channel).mode == Mode::reading) throw RunError(badFileMode);
  putBytes(channel, text);
}

void ChannelTable::writeLine(int channel, std::string_view text) {
  if (openChannel(channel).mode == Mode::reading) throw RunError(badFileMode);
  putBytes(channel, text);
  putBytes(channel, "\r\n");
}

}  // namespace brisquen
