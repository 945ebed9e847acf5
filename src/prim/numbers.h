// Conversions between number texts and numbers, as the configuration uses them.
//
// textToNumber reads a count such as '15', ' 1 5', '&H10' or '1.5E3' and never
// looks past byte 255; numberToText writes a single-precision number with 7
// significant digits, a leading blank or minus sign and no trailing blank.
#pragma once

#include "prim/text.h"

namespace brisquen {

/// The number value of t: 0 when t holds no number. Throws RunError 6 for a
/// decimal value beyond double range, 13 for a type mark ('%', '&') that does
/// not fit the number.
double textToNumber(const TextValue& t);

/// Rounds to single precision, nearest, ties to even; 6 when that overflows.
SingleNumber toSingle(double x);

/// The exact decimal digits of a finite float above 0, without leading zeros
/// (trailing ones may stand), and in firstPower the power of ten of the first.
std::string exactDigits(float x, int& firstPower);

/// ' 15', '-3', ' .5', ' 1.234568E+07': 2 to 13 bytes. Never fails.
TextValue numberToText(SingleNumber x);

// Whole numbers by plain arithmetic, the same on every processor and without
// the maths library. A magnitude of 2^52 or more is whole already; NaN stays NaN.

/// The nearest whole number, ties to even.
double nearestWhole(double x);
/// The largest whole number not above x.
double wholeBelow(double x);
/// x without its fraction, toward zero.
double wholePart(double x);

}  // namespace brisquen
