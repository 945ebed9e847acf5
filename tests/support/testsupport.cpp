/*
 * Sets up test folders, moves file bytes in and out unchanged, parses screen output and makes file
 * system calls fail on demand. Folders come from the platform's makeTempFolder, and the example
 * board is copied into one so that its bulletins can be compared with fixtures byte for byte.
 * FaultyFileSystem passes calls to the file system it wraps, but first numbers those that can
 * fail, kind by kind, and looks the number up among the planned faults. The numbers run from the
 * wrapper's creation, so calls made during a test's setup count too.
 */
#include "support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "driver/configuration.h"
#include "driver/mainsequence.h"
#include "prim/runerror.h"

#include <gtest/gtest.h>

namespace brisquen::test {

TempDir::TempDir() : path_(makeTempFolder()) {}

// Uses the error_code forms throughout, so that a failed cleanup does not throw from a destructor.
// Each folder gets its rights back before the iterator steps into it, which lets the walk enter
// one a test had closed. An error ends the walk, but the removal is still tried.
TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write rights first, in case a test took them away.
  for (std::filesystem::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  ignored.clear();
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

// A file that cannot be opened gives an empty string, not a failure, so a test that must tell
// missing from empty has to check otherwise. Binary mode keeps CR LF as it is on Windows.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Catches RunError alone; another exception passes through to the test.
int failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.code();
  }
  return 0;
}

std::string sourceFile(const std::string& relative) { return std::string(BRISQUEN_SOURCE_DIR) + "/" + relative; }

ExampleBoard::ExampleBoard() {
  dir.write("board.cfg", readFile(sourceFile("examples/board.cfg")));
  dir.write("callers.log", readFile(sourceFile("examples/callers.log")));
}

// EXPECT rather than ASSERT lets the second bulletin be checked even when the first differs.
void ExampleBoard::expectBulletinsWhole(const std::string& plain, const std::string& colour) const {
  if (!plain.empty()) {
    EXPECT_EQ(dir.read(plain), readFile(sourceFile("tests/fixtures/example.txt"))) << plain;
  }
  if (!colour.empty()) {
    EXPECT_EQ(dir.read(colour), readFile(sourceFile("tests/fixtures/example.ans"))) << colour;
  }
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int> reportedCodes(const std::string& screenBytes) {
  std::vector<int> codes;
  // Two spaces before the number and one before CR LF are part of the match: "error  52 \r\n"
  // gives 52, while "error 52\r\n" gives nothing. Being static, the pattern is built once.
  static const std::regex report("error  ([0-9]+) \r\n");
  for (std::sregex_iterator it(screenBytes.begin(), screenBytes.end(), report), end; it != end; ++it) {
    codes.push_back(std::stoi((*it)[1]));
  }
  return codes;
}

// Counts before looking up, so the first call is number 1, and a failed call uses up its number as
// well. With a fault planned for read 2, read 1 passes, read 2 fails and read 3 passes again.
FsFault FaultyFileSystem::next(Call call) {
  const int n = ++counts_[call];
  const auto it = faults_.find({call, n});
  return it == faults_.end() ? FsFault::none : it->second;
}

OpenResult FaultyFileSystem::openForRead(const std::string& path) {
  if (const FsFault f = next(Call::openForRead); f != FsFault::none) return {-1, f, {}};
  return inner_.openForRead(path);
}

OpenResult FaultyFileSystem::openForWrite(const std::string& path) {
  if (const FsFault f = next(Call::openForWrite); f != FsFault::none) return {-1, f, {}};
  return inner_.openForWrite(path);
}

IoResult FaultyFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  if (const FsFault f = next(Call::read); f != FsFault::none) return {0, f};
  const IoResult got = inner_.read(handle, into, n);
  // Adds what was delivered, not the n asked for; readAt leaves this total alone.
  bytesRead_ += static_cast<std::int64_t>(got.count);
  return got;
}

IoResult FaultyFileSystem::readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) {
  if (const FsFault f = next(Call::readAt); f != FsFault::none) return {0, f};
  return inner_.readAt(handle, offset, into, n);
}

IoResult FaultyFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  if (const FsFault f = next(Call::write); f != FsFault::none) return {0, f};
  // next has already advanced the count, so it is this write's own number. With shortWrite(1, 3),
  // a first write of 10 bytes passes on min(10, 3) = 3. A fault planned for the same write wins,
  // as it returns above.
  if (const auto it = shortWrites_.find(counts_[Call::write]); it != shortWrites_.end()) {
    return inner_.write(handle, from, std::min(n, it->second));
  }
  return inner_.write(handle, from, n);
}

FsFault FaultyFileSystem::cutToEmpty(FileHandle handle) {
  if (const FsFault f = next(Call::cut); f != FsFault::none) return f;
  return inner_.cutToEmpty(handle);
}

SizeResult FaultyFileSystem::size(FileHandle handle) {
  if (const FsFault f = next(Call::size); f != FsFault::none) return {0, f};
  return inner_.size(handle);
}

FsFault FaultyFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  if (const FsFault f = next(Call::setPosition); f != FsFault::none) return f;
  return inner_.setPosition(handle, offset);
}

FsFault FaultyFileSystem::close(FileHandle handle) {
  // A close that fails puts nothing in place.
  if (const FsFault f = next(Call::close); f != FsFault::none) {
    // The wrapped file system must still hear that the handle is finished with, or it would stay
    // open there after the reported failure.
    inner_.discard(handle);
    return f;
  }
  return inner_.close(handle);
}

// Has no Call kind: it cannot be made to fail and does not shift the numbering of close.
void FaultyFileSystem::discard(FileHandle handle) { inner_.discard(handle); }

// For "a\r\nb\r\nc", ends are found at 1 and 4, giving "a" and "b"; the search from 6 finds none
// and "c" is dropped. The end text must not be empty, since its length is what moves the search
// past a match.
std::vector<std::string> splitLines(const std::string& bytes, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t found; (found = bytes.find(end, at)) != std::string::npos; at = found + end.size()) {
    lines.push_back(bytes.substr(at, found - at));
  }
  return lines;
}

std::string configText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The name must be the same in the "called on" and "off at" lines, so it is passed once and used
// twice. The speed text brings its own full stop.
std::string callerRecord(int number, const std::string& name, const std::string& date, const std::string& on,
                         const std::string& off, const std::string& speed) {
  return "******** CALLER #" + std::to_string(number) + " ********\r\n" + "  " + name + " called on " + date + " at " +
         on + " at " + speed + "\r\n" + "  " + name + " off at " + off + "\r\n" +
         "----------------------------------------\r\n";
}

}  // namespace brisquen::test
