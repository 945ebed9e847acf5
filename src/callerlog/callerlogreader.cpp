#include "callerlog/callerlogreader.h"

#include <algorithm>

#include "prim/numbers.h"
#include "prim/scans.h"

namespace brisquen {

namespace {

constexpr SingleNumber shortestLogReadByItsTail = 30000;

}  // namespace

void CallerLogReader::openLogTail(const TextValue& callerLogPath) {
  trap_.step([&] { channels_.openForReading(callerLogPath, 1); });
  trap_.step([&] { logLength_ = static_cast<SingleNumber>(static_cast<double>(channels_.fileLength(1))); });
  // A log shorter than about twice the tail is read whole.
  if (logLength_ < shortestLogReadByItsTail) return;
  trap_.step([&] {
    // Positions count from 1: the last logTailBytes bytes start here.
    const SingleNumber start = logLength_ - static_cast<SingleNumber>(logTailBytes - 1);
    channels_.setReadPosition(1, static_cast<std::int64_t>(nearestWhole(static_cast<double>(start))));
  });
}

void CallerLogReader::skipPartialLine() {
  for (;;) {
    trap_.step([&] { skipByte_ = channels_.readBytes(1, 1); });
    bool isCr = true;  // a failing test goes on as if it matched: the routine returns
    trap_.step([&] { isCr = textEquals(skipByte_, charFromCode(13)); });
    if (isCr) return;
    bool atEnd = false;
    // An end test that fails ends the loop, as the end of the data would.
    if (!trap_.step([&] { atEnd = channels_.atEndOfFile(1); }) || atEnd) return;
  }
}

void CallerLogReader::scanLog() {
  for (;;) {
    SingleNumber p = 0;
    trap_.step([&] { channels_.readLine(1, logLine_); });
    trap_.step([&] { p = static_cast<SingleNumber>(findText(logLine_, "CALLER #")); });
    if (p > 0) collectRecord();
    if (logEnded_ == 1) return;
    bool atEnd = false;
    if (!trap_.step([&] { atEnd = channels_.atEndOfFile(1); }) || atEnd) return;
  }
}

void CallerLogReader::collectRecord() {
  for (;;) {
    SingleNumber h = 0, d = 0;
    trap_.step([&] { console_.placeCursor(5, 1); });
    trap_.step([&] { console_.print("Caller #"); });
    trap_.step([&] { h = static_cast<SingleNumber>(findText(logLine_, "#")); });
    trap_.step([&] { countText_.assign(middleView(logLine_, roundToInt16(h + 1), 5)); });
    trap_.step([&] { console_.printLine(countText_); });
    // Past 100 lines every further line lands in slot 100.
    trap_.step(
        [&] { records_.count = std::min(records_.count + 1, static_cast<SingleNumber>(RecordBuffer::capacity)); });
    trap_.step([&] { channels_.readLine(1, records_.lines[static_cast<std::size_t>(roundToInt16(records_.count))]); });
    trap_.step([&] { d = static_cast<SingleNumber>(findText(records_.line(roundToInt16(records_.count)), "---")); });
    if (d > 0) {
      trap_.step([&] { analyseRecord_(records_); });
      trap_.step([&] { records_.count = 0; });
      return;
    }
    bool atEnd = false;
    if (!trap_.step([&] { atEnd = channels_.atEndOfFile(1); }) || atEnd) break;
  }
  trap_.step([&] { logEnded_ = 1; });
}

}  // namespace brisquen
