/*
 * Checks the console's text model and its redirected byte stream, then the tables that turn a byte
 * into a visible character. ConsoleModel tests print to an 80 by 25 screen held in memory and read
 * back cells and cursor, each step starting where the last one left the cursor. The redirected
 * test gives the console a sink instead and compares the exact bytes and the stream column, which
 * is counted apart from the screen cursor.
 */
#include "output/console.h"

#include <gtest/gtest.h>

#include <string>

#include "output/banner.h"
#include "output/terminal.h"
#include "prim/runerror.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

struct Cursor {
  // Both count from 1. Column 81 is possible: it means the row is full and the wrap is still
  // pending.
  int row, column;
  bool operator==(const Cursor&) const = default;
};

class ConsoleModel : public testing::Test {
 protected:
  // With neither output attached, printing changes only the screen model. The fourth argument is
  // where the redirected test passes its sink.
  Console console{80, 25, nullptr, nullptr};
  Cursor cursor() const { return {console.screen().row(), console.screen().column()}; }
  std::string row(int r) const {
    std::string text = console.screen().rowText(r);
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the result is an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ConsoleModel, FitsWholeTextsAndWrapsLongOnes) {
  console.printLine(std::string(80, 'a'));
  EXPECT_EQ(cursor(), (Cursor{2, 1}));  // no empty row after a full one
  // Longer than any row, so it starts in place: 80 characters fill row 2 and the last one lands on
  // row 3.
  console.printLine(std::string(81, 'b'));
  EXPECT_EQ(row(3), "b");
  // Columns 75 to 80 leave six cells, too few for ten characters.
  console.placeCursor(10, 75);
  console.print("0123456789");  // does not fit: starts on the next row
  EXPECT_EQ(row(11), "0123456789");
  console.placeCursor(12, 1);
  console.print("   ");
  // After three blanks 77 cells are left, one too few, so row 12 keeps only the blanks.
  console.printLine(std::string(78, 't'));  // the title that is too long for its row
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), std::string(78, 't'));
  console.placeCursor(14, 80);
  console.print("");  // an empty text never moves on
  EXPECT_EQ(cursor(), (Cursor{14, 80}));
  console.print("x");
  EXPECT_EQ(cursor(), (Cursor{14, 81}));  // pending wrap
  console.print("y");
  EXPECT_EQ(row(15), "y");
}

TEST_F(ConsoleModel, ScrollsTheWindowButNotTheLastRow) {
  console.placeCursor(25, 1);
  console.print("status");
  console.placeCursor(1, 1);
  console.print("top");
  console.placeCursor(24, 1);
  // Row 24 ends the scrolling window. The line end there moves rows 1 to 24 up by one, which
  // pushes "top" out and leaves row 25 alone.
  console.printLine("bottom");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(23), "bottom");
  EXPECT_EQ(row(25), "status");
  EXPECT_EQ(cursor(), (Cursor{24, 1}));
  console.placeCursor(25, 1);
  // A line end on row 25 scrolls the window too and brings the cursor back into it, at row 24.
  console.printLine("");
  EXPECT_EQ(cursor(), (Cursor{24, 1}));
  EXPECT_EQ(row(22), "bottom");
}

TEST_F(ConsoleModel, RefusesCellsOffTheScreen) {
  console.placeCursor(7, 7);
  // Naming the type of the first pair fixes the list's element type, so the others can be bare
  // braces. A refused move must leave the cursor where it was.
  for (const auto& [r, c] : {std::pair{0, 1}, {26, 1}, {5, 0}, {5, 81}, {-1, -1}}) {
    EXPECT_THROW(console.placeCursor(r, c), RunError);
    EXPECT_EQ(cursor(), (Cursor{7, 7}));
  }
  console.placeCursor(25, 80);
  EXPECT_EQ(cursor(), (Cursor{25, 80}));
}

TEST_F(ConsoleModel, AdvancesToAColumn) {
  console.advanceToColumn(20);
  EXPECT_EQ(cursor(), (Cursor{1, 20}));
  console.advanceToColumn(20);
  EXPECT_EQ(cursor(), (Cursor{1, 20}));
  console.placeCursor(3, 30);
  console.advanceToColumn(20);
  EXPECT_EQ(cursor(), (Cursor{4, 20}));
  // 100 less 80 is 20, where the cursor already stands, so nothing moves.
  console.advanceToColumn(100);  // the same column, one screen width on
  EXPECT_EQ(cursor(), (Cursor{4, 20}));
  // Column 0 is taken as 1. That lies behind column 20, so the cursor goes to the next row.
  console.advanceToColumn(0);
  EXPECT_EQ(cursor(), (Cursor{5, 1}));
}

TEST_F(ConsoleModel, ActsOnControlBytes) {
  console.placeCursor(2, 3);
  console.print("\tX");  // next tab stop is column 9
  EXPECT_EQ(console.screen().cell(2, 9), 'X');
  console.print("\x07");
  EXPECT_EQ(console.screen().bells(), 1);
  EXPECT_EQ(cursor(), (Cursor{2, 10}));
  // Two steps left and one up: from row 2, column 10 to row 1, column 8.
  console.print("\x1d\x1d\x1e");
  EXPECT_EQ(cursor(), (Cursor{1, 8}));
  // Up has no effect on the top row; then down and right lead to row 2, column 9.
  console.print("\x1e\x1f\x1c");
  EXPECT_EQ(cursor(), (Cursor{2, 9}));
  // The length is given because the text holds a zero byte, which would otherwise end it.
  console.print(std::string("\x02\x03\x1b\x00", 4));  // shown as characters
  EXPECT_EQ(console.screen().cell(2, 9), 0x02);
  EXPECT_EQ(console.screen().cell(2, 11), 0x1b);
  EXPECT_EQ(console.screen().cell(2, 12), 0x00);
  console.print("\x0b");
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  console.placeCursor(25, 1);
  console.print("keep\x0c");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(25), "keep");
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  // Carriage return and line feed each start a new row, so c stands on the third.
  console.print("a\rb\nc");
  EXPECT_EQ(row(3), "c");
}

TEST_F(ConsoleModel, ShowsTheBanner) {
  console.clearScreen();
  showBanner(console);
  EXPECT_EQ(row(1), std::string(19, ' ') + "Brisquen V 1.4");
  EXPECT_EQ(row(2), std::string(19, ' ') + "            By Orrin Valcke");
  EXPECT_EQ(row(3), std::string(19, ' ') + "  of Copper Lynx BBS - (555) 555-0100");
  EXPECT_EQ(row(4), std::string(19, ' ') + "     9600 / 14400  Tessel HS Modem");
  EXPECT_EQ(cursor(), (Cursor{5, 1}));
}

TEST(ConsoleRedirected, SendsBytesAndCountsColumns) {
  test::StringSink sink;
  Console console(80, 25, nullptr, &sink);
  // Each lone CR or LF goes out as CR LF and the zero byte is left out. The six blanks that follow
  // show the column stood at 4, one more than the two letters account for.
  console.print(std::string("a\rb\nc\0d\x07", 8));
  console.advanceToColumn(10);
  console.printLine("x");
  console.print(std::string(75, 'y'));
  console.print("0123456789");  // does not fit: a line end first, no wrapping
  console.print(std::string(100, 'z'));
  EXPECT_EQ(sink.bytes(),
            "a\r\nb\r\ncd\x07"
            "      x\r\n" +
                std::string(75, 'y') + "\r\n0123456789\r\n" + std::string(100, 'z'));
  EXPECT_EQ(console.streamColumn(), 101);
  const std::size_t before = sink.bytes().size();
  // From column 101 the target lies behind, so a line end is sent first and then 19 blanks.
  console.advanceToColumn(20);
  EXPECT_EQ(console.streamColumn(), 20);
  console.clearScreen();  // acts on the display only
  EXPECT_THROW(console.placeCursor(26, 1), RunError);
  EXPECT_EQ(sink.bytes().substr(before), "\r\n" + std::string(19, ' '));
}

TEST(Glyphs, EveryByteIsACharacterNeverAControl) {
  EXPECT_EQ(glyphUtf8(0), " ");
  EXPECT_EQ(glyphUtf8(1), "☺");
  EXPECT_EQ(glyphUtf8(27), "←");
  EXPECT_EQ(glyphUtf8(127), "⌂");
  EXPECT_EQ(glyphUtf8(0xC9), "╔");
  EXPECT_EQ(glyphUtf8('A'), "A");
  EXPECT_EQ(glyphUtf8(0x9E), "₧");  // the three-byte glyphs whole
  EXPECT_EQ(glyphUtf8(0xDB), "█");
  EXPECT_EQ(glyphUtf8(0xFF), "\u00a0");
  for (int b = 0; b < 256; ++b) {
    const std::string_view glyph = glyphUtf8(static_cast<unsigned char>(b));
    // One character: a lead byte and as many continuation bytes as it calls for.
    const auto lead = static_cast<unsigned char>(glyph.at(0));
    // The lead byte tells the length in UTF-8: below 0x80 one byte, below 0xE0 two, otherwise
    // three. No glyph here needs four.
    EXPECT_EQ(glyph.size(), lead < 0x80 ? 1u : lead < 0xE0 ? 2u : 3u) << b;
    for (const unsigned char c : glyph) EXPECT_FALSE(c < 32 || c == 127) << b;
    const unsigned char a = static_cast<unsigned char>(glyphAscii(static_cast<unsigned char>(b)));
    EXPECT_TRUE(a >= 32 && a < 127) << b;
  }
  EXPECT_EQ(glyphAscii(0x1b), '?');
  EXPECT_EQ(glyphAscii('~'), '~');
}

}  // namespace
}  // namespace brisquen
