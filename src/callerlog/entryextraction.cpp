/*
 * Turns each framed caller record into one line of fixed columns and keeps the newest lines in a
 * ring. The analysis picks the connect and logoff lines out of a record, checks that they belong
 * together, and cuts the fields from them by searching for marker texts. The finished line goes
 * into a slot added just before it. Slots are numbered from 1, the oldest, so a reader walks down
 * from the count to get the newest first.
 */
#include "callerlog/entryextraction.h"

#include <string_view>

#include "prim/scans.h"

namespace brisquen {

namespace {

// A lasting empty text, so that at() can return a reference even for a slot out of range.
const TextValue& emptyText() {
  static const TextValue empty;
  return empty;
}

}  // namespace

const TextValue& EntryList::at(int slot) const {
  if (slot < 1 || slot > count()) return emptyText();
  return slots_[place(slot)];
}

// Slot 1 lies at oldest_. In a full ring of 5 with oldest_ 3, slot 2 is at place 4 and slot 4 at 6
// - 5 = 1. One subtraction is enough because callers check the slot against the count first.
std::size_t EntryList::place(int slot) const {
  const std::size_t at = oldest_ + static_cast<std::size_t>(slot - 1);
  return at < slots_.size() ? at : at - slots_.size();
}

void EntryList::addSlot() {
  if (count() < capacity) {
    if (slots_.capacity() == 0) slots_.reserve(initialSlots);
    slots_.emplace_back();
    return;
  }
  // Full: the oldest slot's place becomes the newest, emptied.
  slots_[oldest_] = TextValue();
  // Every remaining entry's slot number drops by one here, while the count stays the same.
  oldest_ = oldest_ + 1 == slots_.size() ? 0 : oldest_ + 1;
}

void EntryList::store(int slot, TextValue&& entry) {
  if (slot < 1 || slot > count()) return;
  slots_[place(slot)] = std::move(entry);
}

void EntryExtraction::analyseRecord(const RecordBuffer& record, const TextValue& blanks18) {
  const int n = static_cast<int>(record.count);
  // The last matching line of the record wins, as later ones overwrite earlier ones.
  for (int j = 1; j <= n; ++j) {
    SingleNumber a = 0, b = 0;
    trap_.step([&] { a = static_cast<SingleNumber>(findText(record.line(j), "aud.")); });
    trap_.step([&] { b = static_cast<SingleNumber>(findText(record.line(j), "f at")); });
    trap_.step([&] {
      if (a > 0) connectLine_ = record.line(j);
    });
    trap_.step([&] {
      if (b > 0) logoffLine_ = record.line(j);
    });
  }
  // A failure inside the test itself goes on to build the entry.
  bool valid = true;
  trap_.step([&] { valid = textEquals(leftView(connectLine_, 4), leftView(logoffLine_, 4)); });
  if (!valid) return;
  formatEntry(blanks18);
  console_.pause();
}

void EntryExtraction::formatEntry(const TextValue& blanks18) {
  SingleNumber p = 0;
  trap_.step([&] { console_.placeCursor(20, 1); });
  trap_.step([&] { joinInto(connectDisplay_, connectLine_, blanks18); });
  trap_.step([&] { console_.printLine(connectDisplay_.bytes().substr(0, 78)); });
  // Ten characters take in "9600 baud." exactly.
  trap_.step([&] { entrySpeed_.assign(rightView(connectLine_, 10)); });
  trap_.step([&] { p = static_cast<SingleNumber>(findText(connectLine_, "-")); });
  // The first "-" follows the month, so starting two characters earlier yields all of "12-23-26".
  trap_.step([&] { entryDate_.assign(middleView(connectLine_, roundToInt16(p - 2), 8)); });
  trap_.step([&] { p = static_cast<SingleNumber>(findText(connectLine_, "alled")); });
  // p is at the "a" of "called", so p - 2 characters end with the blank after the name. The 18
  // blanks then let even a one-letter name fill the 20 columns taken from position 3.
  trap_.step([&] { joinInto(entryName_, leftView(connectLine_, roundToInt16(p - 2)), blanks18); });
  trap_.step([&] { entryName_.assign(middleView(entryName_, 3, 20)); });
  trap_.step([&] { p = static_cast<SingleNumber>(findText(connectLine_, ":")); });
  trap_.step([&] { entryOnTime_.assign(middleView(connectLine_, roundToInt16(p - 2), 5)); });
  trap_.step([&] { p = static_cast<SingleNumber>(findText(logoffLine_, "f at")); });
  // From the "f" of "f at", five characters on is the first digit of the time.
  trap_.step([&] { entryOffTime_.assign(middleView(logoffLine_, roundToInt16(p + 5), 5)); });
  // The slot must exist before store, which ignores slots beyond the count. In a full ring the
  // count stays put and still names the newest slot.
  trap_.step([&] {
    entryList_.addSlot();
    entryCount_ = static_cast<SingleNumber>(entryList_.count());
  });
  trap_.step([&] {
    // Seven blanks, the name, and each further field after three blanks.
    constexpr std::string_view seven = "       ", three = "   ";
    entryList_.store(roundToInt16(entryCount_), joinTexts(seven, entryName_, three, entryDate_, three, entryOnTime_,
                                                          three, entryOffTime_, three, entrySpeed_));
  });
}

}  // namespace brisquen
