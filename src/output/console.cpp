#include "output/console.h"

#include <algorithm>
#include <string_view>

#include "prim/failurecodes.h"
#include "prim/runerror.h"
#include "prim/scans.h"

namespace brisquen {

namespace {

// Where the model goes when no terminal shows it: nowhere.
class NoDisplay : public Display {
 public:
  void refresh(const Screen&) override {}
  void pause(std::chrono::milliseconds) override {}
  void flush() override {}
};

Display& noDisplay() {
  static NoDisplay none;  // holds no state
  return none;
}

}  // namespace

Console::Console(int width, int height, Display* display, ByteSink* redirected)
    : screen_(width, height),
      display_(display != nullptr ? *display : noDisplay()),
      shown_(display != nullptr),
      redirected_(redirected) {}

void Console::refresh() {
  if (shown_) display_.refresh(screen_);
}

void Console::clearScreen() {
  screen_.clear();
  refresh();
}

void Console::placeCursor(int row, int column) {
  if (row < 1 || row > screen_.height() || column < 1 || column > screen_.width())
    throw RunError(failure::illegalFunctionCall);
  screen_.moveTo(row, column);
  refresh();
}

void Console::lineEnd() {
  if (redirected_ != nullptr) {
    redirected_->append("\r\n");
    streamColumn_ = 1;
  } else {
    screen_.lineEnd();
  }
}

void Console::putText(std::string_view bytes) {
  // The common case: one run of ordinary bytes that fits on the stream's line.
  if (redirected_ != nullptr && static_cast<int>(bytes.size()) <= screen_.width() - streamColumn_ + 1 &&
      firstOf<'\r', '\n', '\0'>(bytes) == bytes.size()) {
    redirected_->append(bytes);
    streamColumn_ += static_cast<int>(bytes.size());
    return;
  }
  putWrappingOrSplitting(bytes);
}

void Console::putWrappingOrSplitting(std::string_view bytes) {
  const int column = redirected_ != nullptr ? streamColumn_ : screen_.column();
  const auto columnsLeft = static_cast<std::size_t>(std::max(screen_.width() - column + 1, 0));
  if (bytes.size() > columnsLeft && column != 1) lineEnd();
  if (redirected_ == nullptr) {
    for (const char b : bytes) screen_.put(static_cast<unsigned char>(b));
    return;
  }
  // Runs of ordinary bytes go out whole; 0 is left out, CR and LF each end a line.
  while (!bytes.empty()) {
    const std::size_t run = firstOf<'\r', '\n', '\0'>(bytes);
    if (run != 0) redirected_->append(bytes.substr(0, run));
    streamColumn_ += static_cast<int>(run);
    if (run == bytes.size()) break;
    if (bytes[run] != '\0') lineEnd();
    bytes.remove_prefix(run + 1);
  }
}

void Console::print(std::string_view text) {
  putText(text);
  refresh();
}

void Console::printLine(std::string_view text) {
  putText(text);
  lineEnd();
  refresh();
}

void Console::advanceToColumn(int n) {
  const int width = screen_.width();
  const int target = (n <= 0 ? 0 : (n - 1) % width) + 1;
  int column = redirected_ != nullptr ? streamColumn_ : screen_.column();
  if (column > target) {
    lineEnd();
    column = 1;
  }
  // The blanks up to the target, from a row of them: never a row's worth, so
  // never a wrap.
  static constexpr std::string_view blanks =
      "                                                                                ";
  for (auto left = static_cast<std::size_t>(std::max(target - column, 0)); left > 0;) {
    const std::size_t part = std::min(left, blanks.size());
    putText(blanks.substr(0, part));
    left -= part;
  }
  refresh();
}

void Console::pause() {
  if (redirected_ == nullptr) display_.pause(readingPause);
}

void Console::flush() {
  if (redirected_ != nullptr) redirected_->flush();
  display_.flush();
}

}  // namespace brisquen
