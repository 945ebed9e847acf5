/*
 * Reads the configuration file into public fields, then turns the count and the board's name into
 * the indented title. Each read and each calculation is a trap step of its own, so after a failure
 * the later steps still run, on whatever the fields then hold. readFile must come before
 * composeTitle.
 */
#include "driver/configuration.h"

#include "prim/numbers.h"

namespace brisquen {

namespace {

// A configuration saved as "UTF-8 with BOM" (Notepad, PowerShell 5) starts
// with bytes EF BB BF, which no caller should see before the board's name.
TextValue withoutByteOrderMark(const TextValue& firstLine) {
  constexpr std::string_view mark("\xef\xbb\xbf");
  const std::string_view bytes = firstLine.bytes();
  // A line shorter than three bytes gives a shorter piece, which cannot equal the mark.
  if (bytes.substr(0, mark.size()) != mark) return firstLine;
  return TextValue(bytes.substr(mark.size()));
}

}  // namespace

void Configuration::readFile(const TextValue& path) {
  trap_.step([&] { channels_.openForReading(path, 1); });
  trap_.step([&] { boardName = withoutByteOrderMark(channels_.readLine(1)); });
  trap_.step([&] { callerLogPath = channels_.readLine(1); });
  trap_.step([&] { plainBulletinPath = channels_.readLine(1); });
  trap_.step([&] { colourBulletinPath = channels_.readLine(1); });
  trap_.step([&] { countText = channels_.readLine(1); });
  trap_.step([&] { clearSwitch = channels_.readLine(1); });
  trap_.step([&] { channels_.closeChannel(1); });
}

void Configuration::composeTitle(const TextValue& blanks18) {
  // If the count cannot be converted, listCount keeps its earlier value and the title is composed
  // with that.
  trap_.step([&] { listCount = toSingle(textToNumber(countText)); });
  trap_.step(
      [&] { bulletinTitle = joinText(joinText(joinText(boardName, "'s Last"), numberToText(listCount)), " Callers"); });
  trap_.step([&] {
    // Measures the title before any padding. A title of 60 characters gives a half of 10 and an
    // indent of 15.
    const SingleNumber half = (80.0f - static_cast<SingleNumber>(textLength(bulletinTitle))) / 2.0f;
    titleIndent = static_cast<SingleNumber>(wholeBelow(half)) + 5.0f;
  });
  trap_.step([&] { paddedTitle = joinText(rightPart(blanks18, roundToInt16(titleIndent)), bulletinTitle); });
  // Runs even when the padding failed: paddedTitle is then still empty, and so the title becomes
  // empty too.
  trap_.step([&] { bulletinTitle = paddedTitle; });
}

}  // namespace brisquen
