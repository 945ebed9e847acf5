// The failure codes the documents list are the program's own: the manual page
// and the Windows README each list every code of the failure table, no other,
// and the manual gives each the table's message.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "prim/failurecodes.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

// The part of text from the line holding from up to the next line holding to.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find(from);
  if (start == std::string::npos) return {};
  const auto end = text.find(to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<int> codesIn(const std::string& text, const std::regex& line) {
  std::vector<int> codes;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    codes.push_back(std::stoi((*it)[1]));
  return codes;
}

TEST(Documents, ListEveryFailureCodeOfTheProgram) {
  const std::string manual =
      section(test::readFile(test::sourceFile("docs/brisquen.1")), ".SH FAILURE CODES", ".SH EXIT");
  const std::string windows =
      section(test::readFile(test::sourceFile("docs/README-windows.txt")), "Failure codes\n", "\n\n\n");
  EXPECT_EQ(codesIn(manual, std::regex(R"(\.B (\d+)\n)")), failure::allCodes());
  EXPECT_EQ(codesIn(windows, std::regex(R"(\n ?(\d+)  )")), failure::allCodes());
  for (const int code : failure::allCodes()) {
    const std::string entry = ".B " + std::to_string(code) + "\n" + std::string(failure::message(code));
    EXPECT_NE(manual.find(entry), std::string::npos) << "the manual's entry for " << code;
  }
}

}  // namespace
}  // namespace brisquen
