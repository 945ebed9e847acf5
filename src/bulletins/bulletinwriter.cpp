/*
 * Writes both bulletins and their screen copy in one forward pass: open, heading, entries, closing
 * bytes, close. Nearly every output action is its own trapped step, so a failure on one channel or
 * on the screen does not keep the later steps from running. Channel 1 is the plain file and
 * channel 2 the colour file; both must be opened before the first write and closed after the last.
 * The entries are only read, from the highest slot downwards.
 */
#include "bulletins/bulletinwriter.h"

namespace brisquen {

void BulletinWriter::writeBulletins(const BulletinSettings& settings, const EntryList& list, SingleNumber entryCount,
                                    SingleNumber logEnded) {
  const TextValue& title = settings.title;
  const TextValue indent("   ");
  auto esc = [] { return charFromCode(27); };

  trap_.step([&] { console_.printLine("writing output files..."); });
  trap_.step([&] { channels_.openForWriting(settings.plainPath, 1); });
  trap_.step([&] { channels_.openForWriting(settings.colourPath, 2); });
  if (textEquals(settings.clearSwitch, "YES")) {
    trap_.step([&] { channels_.writeLine(1, charFromCode(3)); });
    trap_.step([&] { channels_.writeLine(2, charFromCode(3)); });
  }
  // Writes grouped in one step stand or fall together: if the first fails, the second is skipped.
  trap_.step([&] {
    channels_.writeText(1, charFromCode(12));
    channels_.writeText(1, charFromCode(2));
  });
  trap_.step([&] {
    channels_.writeText(2, joinText(esc(), "[2J"));
    channels_.writeText(2, charFromCode(2));
  });
  trap_.step([&] {
    console_.print(indent);
    console_.printLine(title);
  });
  trap_.step([&] { console_.printLine(texts_.dashLine); });
  trap_.step([&] { console_.printLine(texts_.columnHeader); });
  trap_.step([&] { console_.printLine(texts_.dashLine); });
  trap_.step([&] {
    channels_.writeText(1, indent);
    channels_.writeLine(1, title);
  });
  trap_.step([&] { channels_.writeLine(1, texts_.dashLine); });
  trap_.step([&] { channels_.writeLine(1, texts_.columnHeader); });
  trap_.step([&] { channels_.writeLine(1, texts_.dashLine); });
  trap_.step([&] {
    channels_.writeText(2, texts_.brightGreenCode);
    channels_.writeText(2, indent);
    channels_.writeLine(2, title);
  });
  trap_.step([&] {
    channels_.writeText(2, texts_.normalWhiteCode);
    channels_.writeLine(2, texts_.dashLine);
  });
  trap_.step([&] {
    channels_.writeText(2, texts_.brightCyanCode);
    channels_.writeLine(2, texts_.columnHeader);
  });
  trap_.step([&] {
    channels_.writeText(2, texts_.normalWhiteCode);
    channels_.writeLine(2, texts_.dashLine);
  });

  // The walk: slots entryCount down to entryCount - (listCount - 1), never below 1.
  const SingleNumber countLessOne = settings.listCount - 1.0f;
  SingleNumber s = entryCount;
  const SingleNumber limit = entryCount - countLessOne;
  while (!(s < limit || s < 1)) {
    const TextValue& entry = list.at(static_cast<int>(s));
    trap_.step([&] { console_.printLine(entry); });
    trap_.step([&] { channels_.writeLine(1, entry); });
    // The parameter is a local copy that serves as the colour toggle. It flips outside the step,
    // so the colours keep alternating even when a write fails.
    if (logEnded == 0) {
      trap_.step([&] {
        channels_.writeText(2, texts_.brightRedCode);
        channels_.writeLine(2, entry);
      });
      logEnded = 1;
    } else if (logEnded == 1) {
      trap_.step([&] {
        channels_.writeText(2, texts_.brightWhiteCode);
        channels_.writeLine(2, entry);
      });
      logEnded = 0;
    }
    s = s - 1.0f;
  }

  trap_.step([&] {
    channels_.writeText(1, charFromCode(5));
    channels_.writeLine(1, charFromCode(16));
  });
  // The colour reset comes before the two closing bytes, so this file ends with the same 5, 16,
  // CR, LF as the plain one.
  trap_.step([&] {
    channels_.writeText(2, joinText(esc(), "[0m"));
    channels_.writeText(2, charFromCode(5));
    channels_.writeLine(2, charFromCode(16));
  });
  trap_.step([&] { channels_.closeChannel(1); });
  // A step of its own, so channel 2 is closed even if closing channel 1 failed.
  trap_.step([&] { channels_.closeChannel(2); });
}

}  // namespace brisquen
