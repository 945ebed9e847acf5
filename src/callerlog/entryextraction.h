// EntryExtraction: turns one caller record into one line of the entry list.
//
// The connect line (the last record line holding "aud.") gives the name, date,
// on time and speed; the log-off line (the last holding "f at") gives the off
// time. Both are remembered across records, so a record missing one pairs with
// an earlier one. The two must agree in their first four bytes. Each field is
// cut at a fixed offset from a marker; a cut that fails keeps the previous
// entry's field. The connect line is shown on screen row 20.
//
// The list keeps the newest 1000 entries, oldest first: a 1001st entry pushes
// the oldest out.
#pragma once

#include <vector>

#include "callerlog/recordbuffer.h"
#include "output/console.h"
#include "output/failuretrap.h"
namespace brisquen {

class EntryList {
 public:
  static constexpr int capacity = 1000;

  /// Slot 1 to count(); slot 0 and slots past the end are the empty text.
  const TextValue& at(int slot) const;
  int count() const { return static_cast<int>(slots_.size()); }
  /// Opens a new, empty newest slot, dropping the oldest when the list is full.
  void addSlot();
  void store(int slot, TextValue&& entry);

 private:
  /// Where slot stands in slots_, a ring once it is full.
  std::size_t place(int slot) const;

  static constexpr std::size_t initialSlots = 128;  // the records of a typical log tail, in one allocation
  std::vector<TextValue> slots_;
  std::size_t oldest_ = 0;  // where slot 1 stands
};

class EntryExtraction {
 public:
  EntryExtraction(FailureTrap& trap, Console& console) : trap_(trap), console_(console) {}

  /// Scans the record and, when its marker lines agree, adds an entry. blanks18
  /// is the fixed text of 18 blanks that pads the connect line and the name.
  void analyseRecord(const RecordBuffer& record, const TextValue& blanks18);

  const EntryList& entries() const { return entryList_; }
  SingleNumber entryCount() const { return entryCount_; }

 private:
  void formatEntry(const TextValue& blanks18);

  FailureTrap& trap_;
  Console& console_;
  TextValue connectLine_;
  TextValue logoffLine_;
  TextValue connectDisplay_;
  TextValue entrySpeed_;
  TextValue entryDate_;
  TextValue entryName_;
  TextValue entryOnTime_;
  TextValue entryOffTime_;
  SingleNumber entryCount_ = 0;
  EntryList entryList_;
};

}  // namespace brisquen
