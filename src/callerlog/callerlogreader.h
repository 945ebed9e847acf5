// CallerLogReader: reads the tail of the caller log and frames its records.
//
// A log of 30000 bytes or more is read only from its last 15001 bytes, so a
// run costs the same whatever the log's size; the partial line at the start
// is skipped. A line holding "CALLER #" opens a record and shows the caller's
// number on row 5; the record's lines are collected up to the first holding
// "---" and handed on. A log that ends inside a record drops that record and
// sets logEnded. The log is read forward, once, and never written.
#pragma once

#include <functional>

#include "callerlog/recordbuffer.h"
#include "output/console.h"
#include "output/failuretrap.h"
#include "prim/channels.h"

namespace brisquen {

class CallerLogReader {
 public:
  /// analyseRecord is given every complete record in turn.
  CallerLogReader(FailureTrap& trap, ChannelTable& channels, Console& console,
                  std::function<void(const RecordBuffer&)> analyseRecord)
      : trap_(trap), channels_(channels), console_(console), analyseRecord_(std::move(analyseRecord)) {}

  /// Opens the log on channel 1 and positions it near its end.
  void openLogTail(const TextValue& callerLogPath);
  /// Reads up to and including the first CR.
  void skipPartialLine();
  /// Reads line after line until the end of the log, or a log that ends inside a record.
  void scanLog();

  const RecordBuffer& records() const { return records_; }
  SingleNumber logEnded() const { return logEnded_; }
  SingleNumber logLength() const { return logLength_; }

 private:
  void collectRecord();

  FailureTrap& trap_;
  ChannelTable& channels_;
  Console& console_;
  std::function<void(const RecordBuffer&)> analyseRecord_;

  SingleNumber logLength_ = 0;
  TextValue skipByte_;
  TextValue logLine_;
  TextValue countText_;  // the caller number shown on row 5
  RecordBuffer records_;
  SingleNumber logEnded_ = 0;
};

}  // namespace brisquen
