// The failure codes the program can meet, each named once, with the message of
// each. Every part that raises a failure names its code from here. The screen
// shows only the number; the message is shown only by the fatal stop.
#pragma once

#include <string_view>
#include <vector>

namespace brisquen::failure {

inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int typeMismatch = 13;
inline constexpr int outOfStringSpace = 14;
inline constexpr int deviceFault = 25;
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;
inline constexpr int fileAlreadyOpen = 55;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badRecordNumber = 63;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;

/// The code's message, or "Unprintable error" for a code not in the table.
std::string_view message(int code);
/// Every code of the table, in increasing order.
std::vector<int> allCodes();

}  // namespace brisquen::failure
