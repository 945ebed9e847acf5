/*
 * Runs the program from banner to bulletins on one set of components that share the console, the
 * channel table and the failure trap. Records flow from the reader through a callback into the
 * extraction, whose entries the writer lists at the end. An ordinary failure costs one step; a
 * FatalStop leaves the sequence and goes to fatalStop.
 */
#include "driver/mainsequence.h"

#include <string>

#include "output/banner.h"
#include "prim/failurecodes.h"

namespace brisquen {

MainSequence::MainSequence(Console& console, FileSystem& fs, Keyboard* keyboard)
    : console_(console),
      keyboard_(keyboard),
      channels_(fs),
      trap_(console),
      configuration_(trap_, channels_),
      reader_(trap_, channels_, console,
              [this](const RecordBuffer& record) { extraction_.analyseRecord(record, texts_.blanks18); }),
      extraction_(trap_, console),
      writer_(trap_, channels_, console, texts_) {}

void MainSequence::buildFixedTexts() {
  // Puts the escape character, code 27, before the parameters to make an ANSI colour sequence.
  const auto code = [](const char* parameters) { return joinText(charFromCode(27), parameters); };
  trap_.step([&] { texts_.blanks18 = TextValue(std::string(18, ' ')); });
  trap_.step([&] { texts_.brightWhiteCode = code("[37;40;1m"); });
  trap_.step([&] { texts_.brightRedCode = code("[31;40;1m"); });
  trap_.step([&] { texts_.brightCyanCode = code("[36;40;1m"); });
  trap_.step([&] { texts_.brightGreenCode = code("[32;40;1m"); });
  trap_.step([&] { texts_.normalWhiteCode = code("[37;40;0m"); });
  trap_.step([&] { texts_.columnHeader = columnHeaderText; });
  trap_.step([&] { texts_.dashLine = dashLineText; });
}

void MainSequence::run(const TextValue& tail) {
  try {
    trap_.step([&] { console_.clearScreen(); });
    trap_.step([&] { showBanner(console_); });
    // Must come before composeTitle and scanLog, which both use blanks18.
    buildFixedTexts();
    configuration_.readFile(tail);
    configuration_.composeTitle(texts_.blanks18);
    trap_.step([&] { reader_.openLogTail(configuration_.callerLogPath); });
    // The log is opened near its end, so its first line may be only the rest of a line.
    trap_.step([&] { reader_.skipPartialLine(); });
    reader_.scanLog();
    // The configuration and the log take turns on channel 1, so it is released here before the
    // bulletins are written.
    trap_.step([&] { channels_.closeChannel(1); });
    trap_.step([&] { console_.clearScreen(); });
    trap_.step([&] { showBanner(console_); });
    trap_.step([&] {
      const BulletinSettings settings{configuration_.plainBulletinPath, configuration_.colourBulletinPath,
                                      configuration_.clearSwitch, configuration_.bulletinTitle,
                                      configuration_.listCount};
      writer_.writeBulletins(settings, extraction_.entries(), extraction_.entryCount(), reader_.logEnded());
    });
    // Inside the try, because reporting a failed close can also end in a FatalStop.
    endRun();
  } catch (const FatalStop& stop) {
    fatalStop(stop);
  }
}

void MainSequence::endRun() {
  for (const int channel : channels_.openChannels()) {
    trap_.step([&] { channels_.closeChannel(channel); });
  }
  console_.flush();
}

void MainSequence::fatalStop(const FatalStop& stop) {
  // Nothing here may fail again: plain texts only, and every failure let go.
  const auto show = [&](const std::string& text, bool line) {
    try {
      if (line) {
        console_.printLine(TextValue(text));
      } else {
        console_.print(TextValue(text));
      }
    } catch (...) {
    }
  };
  // Ends the line on which the failed report may have left "error " standing.
  show("", true);
  show(std::string(failure::message(stop.code)) + " while reporting error " + std::to_string(stop.reporting), true);
  // Closes directly, not through the trap, whose report could throw a second FatalStop with nobody
  // left to catch it.
  for (const int channel : channels_.openChannels()) {
    try {
      channels_.closeChannel(channel);
    } catch (...) {
    }
  }
  if (keyboard_ != nullptr && keyboard_->interactive()) {
    show("Hit any key to return to system", true);
    // Flushed before the wait, so that the prompt is on the screen when the program stops for the
    // key.
    console_.flush();
    keyboard_->waitForKey();
  }
  console_.flush();
}

}  // namespace brisquen
