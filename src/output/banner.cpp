/*
 * Prints the fixed banner through the console, so it reaches a drawn screen or a redirected stream
 * alike.
 */
#include "output/banner.h"

#include <string_view>

#include "buildinfo.h"

namespace brisquen {

std::string_view bannerPhone() { return BRISQUEN_PHONE; }

void showBanner(Console& console) {
  static constexpr std::string_view lines[] = {
      "Brisquen V 1.4",
      "            By Orrin Valcke",
      "  of Copper Lynx BBS - " BRISQUEN_PHONE,
      "     9600 / 14400  Tessel HS Modem   ",
  };
  for (const std::string_view line : lines) {
    // On 80 columns, 19 blanks come first.
    console.advanceToColumn(20);
    console.printLine(line);
  }
}

}  // namespace brisquen
