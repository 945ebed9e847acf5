// TerminalDisplay: draws the Screen model on a real terminal.
//
// It keeps a copy of what the terminal shows and sends only the cells that
// changed, with ECMA-48 cursor positioning, then puts the terminal's cursor
// where the model's is. Every byte is drawn as its code page 437 glyph: in
// UTF-8 when the locale says so, else printable ASCII as is and '?' for the
// rest. No byte of a text ever reaches the terminal as a control.
#pragma once

#include <string>
#include <vector>

#include "output/console.h"

namespace brisquen {

/// The UTF-8 text of a byte's glyph; bytes 0 and 32 are a blank.
std::string_view glyphUtf8(unsigned char byte);
/// The glyph on a terminal without UTF-8.
char glyphAscii(unsigned char byte);

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int fd, bool utf8);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void refresh(const Screen& screen) override;
  void pause(std::chrono::milliseconds length) override;
  void flush() override { send(); }

  /// Columns and rows the terminal on fd reports; 80 x 25 when it reports none.
  static void sizeOf(int fd, int& width, int& height);

 private:
  void send();

  int fd_;
  bool utf8_;
  bool started_ = false;
  std::vector<unsigned char> shown_;
  int bellsSounded_ = 0;
  std::string out_;
};

}  // namespace brisquen
