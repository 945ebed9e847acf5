// The failure codes the documents list are the program's own: the manual page
// and the Windows README each list every code of the failure table, no other,
// and the manual gives each the table's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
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

// The folders of src/ stand in layers, each including only itself and those
// below it: prim, then output (the console and the failure trap), callerlog,
// bulletins, and driver on top; platform sits beside them, on prim and output.
TEST(Sources, EachFolderIncludesOnlyTheLayersBelowIt) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"prim", {"prim"}},
      {"output", {"output", "prim"}},
      {"callerlog", {"callerlog", "output", "prim"}},
      {"bulletins", {"bulletins", "callerlog", "output", "prim"}},
      {"driver", {"driver", "bulletins", "callerlog", "output", "prim"}},
      {"platform", {"platform", "output", "prim"}},
  };
  const std::regex include(R"re(#include "([a-z]+)/)re");
  const std::filesystem::path src = test::sourceFile("src");
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = std::filesystem::relative(entry.path(), src).begin()->string();
    if (allowed.count(folder) == 0) continue;
    ++files;
    const std::string text = test::readFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
      EXPECT_EQ(allowed.at(folder).count((*it)[1]), 1u) << entry.path() << " includes " << (*it)[1];
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace brisquen
