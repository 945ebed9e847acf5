#include "output/terminal.h"

#include "output/fdsink.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <thread>

namespace brisquen {

namespace {

// Code page 437, one glyph a byte.
constexpr std::array<std::string_view, 256> cp437 = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

void moveCursor(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

std::string_view glyphUtf8(unsigned char byte) { return cp437[byte]; }

char glyphAscii(unsigned char byte) {
  if (byte == 0 || byte == 32) return ' ';
  if (byte > 32 && byte < 127) return static_cast<char>(byte);
  return '?';
}

TerminalDisplay::TerminalDisplay(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

TerminalDisplay::~TerminalDisplay() { send(); }

void TerminalDisplay::sizeOf(int fd, int& width, int& height) {
  width = 80;
  height = 25;
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
  }
}

void TerminalDisplay::refresh(const Screen& screen) {
  const int w = screen.width();
  const int h = screen.height();
  if (!started_) {
    out_ += "\x1b[H\x1b[2J";
    shown_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), ' ');
    started_ = true;
  }
  int atRow = 0, atColumn = 0;  // where the terminal's cursor is; 0 when unknown
  for (int r = 1; r <= h; ++r) {
    for (int c = 1; c <= w; ++c) {
      const unsigned char byte = screen.cell(r, c);
      auto& was = shown_[static_cast<std::size_t>((r - 1) * w + (c - 1))];
      if (byte == was) continue;
      if (atRow != r || atColumn != c) moveCursor(out_, r, c);
      if (utf8_) {
        out_ += glyphUtf8(byte);
      } else {
        out_ += glyphAscii(byte);
      }
      was = byte;
      atRow = r;
      atColumn = c + 1 <= w ? c + 1 : 0;  // past the last column the terminal may wrap
    }
  }
  for (; bellsSounded_ < screen.bells(); ++bellsSounded_) out_ += '\a';
  moveCursor(out_, screen.row(), std::min(screen.column(), w));
  if (out_.size() > 4096) send();
}

void TerminalDisplay::pause(std::chrono::milliseconds length) {
  send();
  std::this_thread::sleep_for(length);
}

void TerminalDisplay::send() {
  std::size_t done = 0;
  writeAll(fd_, out_, done);  // the screen is not a channel: a failed write is let go
  out_.clear();
}

}  // namespace brisquen
