// The texts built once at start-up and never changed: the title indent, the
// colour codes of the colour bulletin and the column header with its rules.
#pragma once

#include "prim/text.h"

namespace brisquen {

struct FixedTexts {
  TextValue blanks18;
  TextValue brightWhiteCode;
  TextValue brightRedCode;
  TextValue brightCyanCode;
  TextValue brightGreenCode;
  TextValue normalWhiteCode;
  TextValue columnHeader;
  TextValue dashLine;
};

inline constexpr const char* columnHeaderText = "           Name                 Date     On at   Off at    Speed";
inline constexpr const char* dashLineText = "   ---------------------------------------------------------------------";

}  // namespace brisquen
