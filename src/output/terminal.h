// TerminalDisplay: draws the Screen model on a real terminal.
//
// It keeps a copy of what the terminal shows and draws only the cells that
// changed, then puts the terminal's cursor where the model's is. Every byte is
// drawn as its code page 437 glyph: in UTF-8 where the terminal takes it, else
// printable ASCII as is and '?' for the rest. No byte of a text ever reaches
// the terminal as a control. How a glyph is put at a cell is the terminal
// device's affair: ECMA-48 sequences on a byte stream (Ecma48Terminal, here),
// or a console's own calls (the platform's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/bytewriter.h"
#include "output/console.h"
#include "prim/cp437.h"

namespace brisquen {

/// A terminal as the display draws on it; rows and columns from 1.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  /// True when glyphs are handed over in UTF-8, false for ASCII.
  virtual bool takesUtf8() const = 0;
  /// Blanks the whole terminal and puts the cursor at row 1, column 1.
  virtual void clear() = 0;
  virtual void moveCursor(int row, int column) = 0;
  /// Glyphs from the cursor on; the cursor ends after the last.
  virtual void put(std::string_view glyphs) = 0;
  virtual void bell() = 0;
  /// Sends whatever is held back.
  virtual void flush() = 0;
};

/// A terminal that takes ECMA-48 cursor positioning on a byte stream.
class Ecma48Terminal : public TerminalDevice {
 public:
  Ecma48Terminal(std::unique_ptr<ByteWriter> stream, bool utf8) : stream_(std::move(stream)), utf8_(utf8) {}
  ~Ecma48Terminal() override { flush(); }
  Ecma48Terminal(const Ecma48Terminal&) = delete;
  Ecma48Terminal& operator=(const Ecma48Terminal&) = delete;

  bool takesUtf8() const override { return utf8_; }
  void clear() override;
  void moveCursor(int row, int column) override;
  void put(std::string_view glyphs) override;
  void bell() override;
  void flush() override;

 private:
  std::unique_ptr<ByteWriter> stream_;
  bool utf8_;
  std::string out_;
};

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(TerminalDevice& device) : device_(device) {}
  ~TerminalDisplay() override { device_.flush(); }
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void refresh(const Screen& screen) override;
  void pause(std::chrono::milliseconds length) override;
  void flush() override { device_.flush(); }

 private:
  TerminalDevice& device_;
  bool started_ = false;
  std::vector<unsigned char> shown_;
  int bellsSounded_ = 0;
  std::string glyphs_;
};

}  // namespace brisquen
