/*
 * Keeps the screen as one row-major array of bytes plus a cursor, changed by put one byte at a
 * time. Some control bytes move the cursor, clear the window or count a bell; other bytes go
 * through show, which settles a pending wrap before storing. cell and moveTo trust the row and
 * column given.
 */
#include "output/screen.h"

#include <algorithm>

namespace brisquen {

Screen::Screen(int width, int height)
    : width_(std::clamp(width, 1, largestSide)),
      height_(std::clamp(height, 1, largestSide)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), ' ') {}

unsigned char Screen::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
}

std::string Screen::rowText(int row) const {
  const auto from = cells_.begin() + (row - 1) * width_;
  return std::string(from, from + width_);
}

void Screen::blankRows(int from, int to) {
  if (from > to) return;
  std::fill(cells_.begin() + (from - 1) * width_, cells_.begin() + to * width_, ' ');
}

void Screen::clear() {
  blankRows(1, height_);
  moveTo(1, 1);
}

void Screen::moveTo(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::scrollWindow() {
  const int windowRows = std::max(height_ - 1, 1);
  // At height 25, rows 2 to 24 move up one, row 24 is blanked and row 25 stays.
  std::copy(cells_.begin() + width_, cells_.begin() + windowRows * width_, cells_.begin());
  blankRows(windowRows, windowRows);
}

void Screen::lineEnd() {
  const int bottom = std::max(height_ - 1, 1);
  if (row_ >= bottom) {
    // The window's bottom row, or row H below it: the window scrolls.
    scrollWindow();
    row_ = bottom;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Screen::show(unsigned char byte) {
  // The wrap waits for the next character, so filling the window's last column does not scroll
  // yet.
  if (column_ > width_) lineEnd();
  cells_[static_cast<std::size_t>((row_ - 1) * width_ + (column_ - 1))] = byte;
  ++column_;
}

void Screen::put(unsigned char byte) {
  const int bottom = std::max(height_ - 1, 1);
  switch (byte) {
    case 7:
      ++bells_;
      break;
    case 9:
      // Writes at least one blank: column 8 goes to 9, column 9 to 17, stopping at the pending
      // wrap.
      do {
        show(' ');
      } while ((column_ - 1) % 8 != 0 && column_ <= width_);
      break;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      moveTo(1, 1);
      break;
    case 12:
      blankRows(1, bottom);
      moveTo(1, 1);
      break;
    case 28:
      // On the window's bottom row the cursor stays put, without scrolling.
      if (column_ >= width_) {
        if (row_ < bottom) moveTo(row_ + 1, 1);
      } else {
        ++column_;
      }
      break;
    case 29:
      if (column_ > width_) {
        // The pending wrap counts as column W, so 81 goes to 79.
        column_ = width_ - 1 > 0 ? width_ - 1 : 1;
      } else if (column_ == 1) {
        if (row_ > 1) moveTo(row_ - 1, width_);
      } else {
        --column_;
      }
      break;
    case 30:
      if (row_ > 1) --row_;
      if (column_ > width_) column_ = width_;
      break;
    case 31:
      if (row_ < bottom) ++row_;
      if (column_ > width_) column_ = width_;
      break;
    default:
      show(byte);
  }
}

}  // namespace brisquen
