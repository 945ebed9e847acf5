#include "output/terminal.h"

#include <algorithm>
#include <string>
#include <thread>

namespace brisquen {

void Ecma48Terminal::clear() { out_ += "\x1b[H\x1b[2J"; }

void Ecma48Terminal::moveCursor(int row, int column) {
  out_ += "\x1b[";
  out_ += std::to_string(row);
  out_ += ';';
  out_ += std::to_string(column);
  out_ += 'H';
}

void Ecma48Terminal::put(std::string_view glyphs) {
  out_ += glyphs;
  if (out_.size() > 4096) flush();
}

void Ecma48Terminal::bell() { out_ += '\a'; }

void Ecma48Terminal::flush() {
  if (!out_.empty()) stream_->write(out_);  // the screen is not a channel: a failed write is let go
  out_.clear();
}

void TerminalDisplay::refresh(const Screen& screen) {
  const int w = screen.width();
  const int h = screen.height();
  if (!started_) {
    device_.clear();
    shown_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), ' ');
    started_ = true;
  }
  const bool utf8 = device_.takesUtf8();
  int atRow = 0, atColumn = 0;  // where the terminal's cursor is; 0 when unknown
  // Changed cells that follow each other on a row are drawn as one piece.
  auto drawPending = [&] {
    if (!glyphs_.empty()) device_.put(glyphs_);
    glyphs_.clear();
  };
  for (int r = 1; r <= h; ++r) {
    for (int c = 1; c <= w; ++c) {
      const unsigned char byte = screen.cell(r, c);
      auto& was =
          shown_[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c - 1)];
      if (byte == was) continue;
      if (atRow != r || atColumn != c) {
        drawPending();
        device_.moveCursor(r, c);
      }
      if (utf8) {
        glyphs_ += glyphUtf8(byte);
      } else {
        glyphs_ += glyphAscii(byte);
      }
      was = byte;
      atRow = r;
      atColumn = c + 1;
      if (c == w) {  // past the last column the terminal may wrap: the cursor is lost
        drawPending();
        atColumn = 0;
      }
    }
  }
  drawPending();
  for (; bellsSounded_ < screen.bells(); ++bellsSounded_) device_.bell();
  device_.moveCursor(screen.row(), std::min(screen.column(), w));
}

void TerminalDisplay::pause(std::chrono::milliseconds length) {
  device_.flush();
  std::this_thread::sleep_for(length);
}

}  // namespace brisquen
