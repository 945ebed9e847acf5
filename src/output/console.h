// Console: the operator's screen, as every other part of the program sees it.
//
// When standard output is the terminal, texts go into the Screen model and the
// Display draws it. When standard output is redirected, print, printLine and
// advanceToColumn send bytes to it instead (CR and LF each become CR LF, byte 0
// is left out, no wrapping), while clearScreen and placeCursor still act on the
// display, if there is one. With no display at all only the model changes.
#pragma once

#include <chrono>
#include <cstring>
#include <string_view>

#include "output/screen.h"
#include "prim/buildconfig.h"
#include "prim/text.h"

namespace brisquen {

/// Where the screen model is shown: a terminal, or nothing.
class Display {
 public:
  virtual ~Display() = default;
  /// Brings what is shown up to date with the model.
  virtual void refresh(const Screen& screen) = 0;
  /// Waits a moment with everything shown, so the operator can read it.
  virtual void pause(std::chrono::milliseconds length) = 0;
  /// Sends whatever is still held back.
  virtual void flush() = 0;
};

/// A byte stream that takes the screen text when standard output is redirected.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Takes bytes: straight into the buffer the sink offers when they fit in it,
  /// else through write.
  void append(std::string_view bytes) {
    if (bytes.size() < space_) {
      if (!bytes.empty()) std::memcpy(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
      space_ -= bytes.size();
      return;
    }
    write(bytes);
  }
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;

 protected:
  /// Buffer space that append may fill without a call (none unless offered); the sink
  /// reads back how far it was filled from next().
  void offer(char* at, std::size_t space) {
    next_ = at;
    space_ = space;
  }
  char* next() const { return next_; }

 private:
  char* next_ = nullptr;
  std::size_t space_ = 0;
};

class Console {
 public:
  static constexpr std::chrono::milliseconds readingPause{10};

  /// display may be null (no terminal); redirected is null when standard
  /// output is the terminal itself.
  Console(int width, int height, Display* display, ByteSink* redirected);

  void clearScreen();
  /// Fails with RunError 5 outside rows 1..H or columns 1..W.
  void placeCursor(int row, int column);
  void advanceToColumn(int n);
  void print(std::string_view text);
  void printLine(std::string_view text);
  /// Lets the operator read row 20; only when standard output is the terminal.
  void pause();
  /// Sends whatever is still buffered.
  void flush();

  const Screen& screen() const { return screen_; }
  /// The column the redirected stream has reached.
  int streamColumn() const { return streamColumn_; }

 private:
  void putText(std::string_view bytes);
  /// The general case of putText: a wrap, line ends within, or no stream.
  BRISQUEN_NOINLINE void putWrappingOrSplitting(std::string_view bytes);
  void lineEnd();
  void refresh();

  Screen screen_;
  Display& display_;      // a terminal, or nowhere
  bool shown_;            // whether there is a display to bring up to date
  ByteSink* redirected_;  // the stream; null when the model is drawn (ScreenOutput decides)
  int streamColumn_ = 1;
};

}  // namespace brisquen
