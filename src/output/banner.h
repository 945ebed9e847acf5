// The four banner lines at the top of the screen, each from column 20.
#pragma once

#include <string_view>

#include "output/console.h"

namespace brisquen {

/// The board's dial-up number in banner line 3, set when the program is built.
std::string_view bannerPhone();

void showBanner(Console& console);

}  // namespace brisquen
