// Screen: the model of the operator's text screen, W columns by H rows.
//
// Rows 1 to H-1 form the text window, which scrolls; row H is reached only by
// placing the cursor there and never scrolls. The cursor's column runs from 1 to
// W+1, where W+1 is the pending wrap that follows a character in column W. The
// model is what the terminal display draws from, and what tests look at.
#pragma once

#include <string>
#include <vector>

namespace brisquen {

class Screen {
 public:
  /// A terminal larger than this on either side is used as this large.
  static constexpr int largestSide = 1000;
  /// The screen the program is made for, and the one it assumes without a terminal.
  static constexpr int standardWidth = 80;
  static constexpr int standardHeight = 25;

  /// Each side is held to 1 .. largestSide.
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  /// 1 to width()+1; width()+1 is the pending wrap.
  int column() const { return column_; }
  unsigned char cell(int row, int column) const;
  /// One row's bytes, columns 1 to width().
  std::string rowText(int row) const;
  /// How often the bell has sounded so far.
  int bells() const { return bells_; }

  void clear();
  /// Moves without checks; the caller has checked the range.
  void moveTo(int row, int column);
  void lineEnd();
  /// Handles one byte: a control action, or a character at the cursor.
  void put(unsigned char byte);

 private:
  void show(unsigned char byte);
  void scrollWindow();
  void blankRows(int from, int to);

  int width_;
  int height_;
  int row_ = 1;
  int column_ = 1;
  int bells_ = 0;
  std::vector<unsigned char> cells_;
};

}  // namespace brisquen
