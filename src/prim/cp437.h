// Code page 437: the glyph of each byte, as the board's callers and the
// 80 x 25 display see it. Shared by everything that shows a byte (the
// display, a stream to a terminal) and by the Windows file system, which reads
// a path that is not UTF-8 as code page 437.
#pragma once

#include <string_view>

namespace brisquen {

/// The UTF-8 text of a byte's glyph; bytes 0 and 32 are a blank.
std::string_view glyphUtf8(unsigned char byte);
/// The glyph on a terminal without UTF-8: printable ASCII as is, '?' for the rest.
char glyphAscii(unsigned char byte);

}  // namespace brisquen
