#include "output/banner.h"

#include <string>

#include "buildinfo.h"

namespace brisquen {

std::string_view bannerPhone() { return BRISQUEN_PHONE; }

void showBanner(Console& console) {
  const std::string lines[] = {
      "Brisquen V 1.4",
      "            By Orrin Valcke",
      "  of Copper Lynx BBS - " + std::string(bannerPhone()),
      "     9600 / 14400  Tessel HS Modem   ",
  };
  for (const auto& line : lines) {
    console.advanceToColumn(20);
    console.printLine(TextValue(line));
  }
}

}  // namespace brisquen
