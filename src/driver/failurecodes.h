// The failure codes the program can meet, with the message of each. The screen
// shows only the number; the message is shown only by the fatal stop.
#pragma once

#include <string_view>

namespace brisquen {

/// The code's message, or "Unprintable error" for a code not in the table.
std::string_view failureMessage(int code);

}  // namespace brisquen
