// The four banner lines at the top of the screen, each from column 20.
#pragma once

#include <string_view>

#include "output/console.h"

namespace brisquen {

/// The board's dial-up number in banner line 3, set when the program is built.
#ifndef BRISQUEN_PHONE
#define BRISQUEN_PHONE "(555) 555-0100"
#endif
inline constexpr std::string_view bannerPhone = BRISQUEN_PHONE;

void showBanner(Console& console);

}  // namespace brisquen
