/*
 * Turns single code page 437 bytes into text for output, either as UTF-8 or as plain ASCII. The
 * UTF-8 form is looked up in a table worked out wholly at compile time, so nothing has to be set
 * up before the first call; the ASCII form is decided by ranges and does not touch the table.
 */
#include "prim/cp437.h"

#include <array>

namespace brisquen {

namespace {

// A glyph's UTF-8 bytes held in the table itself, so that the table holds no
// pointers for the loader to relocate at every start.
struct Glyph {
  char bytes[3];
  // Needed because bytes has no terminator: a three-byte glyph fills it.
  unsigned char length;
};

// Code page 437, one glyph a byte.
consteval std::array<Glyph, 256> codePage437() {
  // A glyph's place is its byte value, so order matters: "é" stands at 130 and becomes C3 A9 with
  // length 2.
  constexpr std::array<std::string_view, 256> glyphs = {
      " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫",  "☼",      "►", "◄", "↕", "‼",
      "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ",  "!", "\"", "#",      "$", "%", "&", "'",
      "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4",  "5", "6",  "7",      "8", "9", ":", ";",
      "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H",  "I", "J",  "K",      "L", "M", "N", "O",
      "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^",  "_",      "`", "a", "b", "c",
      "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",  "q", "r",  "s",      "t", "u", "v", "w",
      "x", "y", "z", "{", "|", "}", "~", "⌂", "Ç", "ü", "é", "â", "ä",  "à", "å",  "ç",      "ê", "ë", "è", "ï",
      "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ",  "Ö", "Ü",  "¢",      "£", "¥", "₧", "ƒ",
      "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«",  "»",      "░", "▒", "▓", "│",
      "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└",  "┴", "┬",  "├",      "─", "┼", "╞", "╟",
      "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘",  "╒", "╓",  "╫",      "╪", "┘", "┌", "█",
      "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ", "Ω",  "δ",      "∞", "φ", "ε", "∩",
      "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■",  "\u00a0",
  };
  std::array<Glyph, 256> table{};
  for (std::size_t b = 0; b < glyphs.size(); ++b) {
    // Reaching this throw during constant evaluation stops the build, so an oversized glyph can't
    // overrun bytes.
    if (glyphs[b].size() > sizeof table[b].bytes) throw "a glyph longer than three bytes";
    for (std::size_t k = 0; k < glyphs[b].size(); ++k) table[b].bytes[k] = glyphs[b][k];
    table[b].length = static_cast<unsigned char>(glyphs[b].size());
  }
  return table;
}

constexpr std::array<Glyph, 256> cp437 = codePage437();

}  // namespace

// The view points into the static table, so it stays valid, but it is not null-terminated.
std::string_view glyphUtf8(unsigned char byte) {
  const Glyph& glyph = cp437[byte];
  return {glyph.bytes, glyph.length};
}

char glyphAscii(unsigned char byte) {
  if (byte == 0 || byte == 32) return ' ';
  // 127 is left out: its glyph is a picture, so it gives '?', as do 1 to 31 and 128 upwards.
  if (byte > 32 && byte < 127) return static_cast<char>(byte);
  return '?';
}

}  // namespace brisquen
