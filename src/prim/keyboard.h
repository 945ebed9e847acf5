// Keyboard: the key the fatal stop waits for, when both keyboard and screen
// are the console. One of the small interfaces the platform implements, beside
// FileSystem (prim/filesystem.h) and the byte streams of the screen
// (output/bytewriter.h, output/terminal.h).
#pragma once

namespace brisquen {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool interactive() = 0;
  virtual void waitForKey() = 0;
};

}  // namespace brisquen
