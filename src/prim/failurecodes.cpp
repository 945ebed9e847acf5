/*
 * Keeps the codes and their messages in one table, which message searches from the top and
 * allCodes copies out in table order.
 */
#include "prim/failurecodes.h"

#include <array>
#include <utility>

namespace brisquen::failure {

namespace {

// A new row goes in at its place by number, since allCodes does not sort. The count must grow with
// it: too small does not compile, too large leaves rows of code 0 with empty text.
constexpr std::array<std::pair<int, std::string_view>, 21> table = {{
    {illegalFunctionCall, "Illegal function call"},
    {overflow, "Overflow"},
    {typeMismatch, "Type mismatch"},
    {outOfStringSpace, "Out of string space"},
    {deviceFault, "Device fault"},
    {badFileNameOrNumber, "Bad file name or number"},
    {fileNotFound, "File not found"},
    {badFileMode, "Bad file mode"},
    {fileAlreadyOpen, "File already open"},
    {deviceIoError, "Device I/O error"},
    {diskFull, "Disk full"},
    {inputPastEnd, "Input past end of file"},
    {badRecordNumber, "Bad record number"},
    {badFileName, "Bad file name"},
    {tooManyFiles, "Too many files"},
    {deviceUnavailable, "Device unavailable"},
    {permissionDenied, "Permission denied"},
    {diskNotReady, "Disk not ready"},
    {diskMediaError, "Disk-media error"},
    {pathFileAccessError, "Path/File access error"},
    {pathNotFound, "Path not found"},
}};

}  // namespace

std::string_view message(int code) {
  for (const auto& [c, text] : table) {
    if (c == code) return text;
  }
  // Code 53 gives "File not found"; 58 has no row and ends here.
  return "Unprintable error";
}

std::vector<int> allCodes() {
  std::vector<int> codes;
  for (const auto& entry : table) codes.push_back(entry.first);
  return codes;
}

}  // namespace brisquen::failure
