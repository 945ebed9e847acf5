// Helpers shared by the tests: a temporary folder, running the built program,
// a run of the main sequence in memory, and a file system that injects faults.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/mainsequence.h"
#include "output/console.h"
#include "output/failuretrap.h"
#include "prim/filesystem.h"
#include "support/memoryfilesystem.h"

namespace brisquen::test {

#ifdef _WIN32
inline constexpr const char* nullDevice = "NUL";
inline constexpr const char* endlessDevice = "NUL";  // no endless one, but a device all the same
#else
/// A device that takes every byte written and gives none.
inline constexpr const char* nullDevice = "/dev/null";
/// A device whose bytes never end.
inline constexpr const char* endlessDevice = "/dev/zero";
#endif

/// Makes a fresh folder under the system's temporary folder and gives its path.
std::string makeTempFolder();

/// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);

/// The failure code an operation throws, 0 when it completes.
int failureOf(const std::function<void()>& operation);

/// The example board (configuration and caller log) copied into a fresh folder.
struct ExampleBoard {
  TempDir dir;
  ExampleBoard();
  /// The bulletins at these names in the folder equal the fixtures made from the
  /// example board; an empty name leaves that bulletin out.
  void expectBulletinsWhole(const std::string& plain = "lastcall.txt",
                            const std::string& colour = "lastcall.ans") const;
};

/// A file of the source tree: examples/..., tests/fixtures/...
std::string sourceFile(const std::string& relative);
void writeFile(const std::string& path, const std::string& bytes);

/// The built program.
std::string programPath();
/// The words that start program: itself, or the emulator that runs a program
/// built for another machine (qemu user emulation), then it.
std::vector<std::string> programCommand(const std::string& program);

struct ProgramResult {
  int exitStatus = -1;  // -1 when a signal ended it (a crash, or the time limit)
  std::string output;   // standard output
  std::string errors;   // standard error
};

struct RunOptions {
  enum class Output { captured, closedAfterOneByte, closed, deviceFull };
  Output output = Output::captured;
  unsigned timeLimitSeconds = 120;  // a guard against a hang, not a measure of speed
  long fileSizeLimit = -1;          // bytes, as a full disk; -1 for none
  long addressSpaceLimit = -1;      // bytes of address space; -1 for none (POSIX only)
  unsigned killAfterMicroseconds =
      0;                      // the run killed (SIGKILL, TerminateProcess) that long after its start; 0 for never
  bool unprivileged = false;  // run as user and group 65534 when started as root
  std::string program;        // the program to run; the built one when empty
};

/// Runs the built program in folder with the given arguments, standard output
/// and standard error captured and no terminal anywhere (a new session,
/// standard input empty).
ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const RunOptions& options = {});

#ifndef _WIN32
/// In a child process: becomes the given program (the built one when empty),
/// through its emulator if it has one, with the arguments; never returns (127
/// when it cannot start).
[[noreturn]] void execProgram(const std::vector<std::string>& arguments, const std::string& program = {});
#endif

/// Collects the bytes the console sends to a redirected standard output.
class StringSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  void flush() override {}
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

/// The "error  NN " reports in a redirected screen stream, in order.
std::vector<int> reportedCodes(const std::string& screenBytes);

/// A console with no display and its stream captured, plus a trap on it.
struct ConsoleRig {
  StringSink sink;
  Console console{80, 25, nullptr, &sink};
  FailureTrap trap{console};
  std::vector<int> codes() const { return reportedCodes(sink.bytes()); }
};

/// Wraps a file system; a hook may fail any call by returning a fault.
class FaultyFileSystem : public FileSystem {
 public:
  enum class Call { openForRead, openForWrite, read, readAt, write, cut, size, setPosition, close };
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
  /// Fails the nth call (from 1) of that kind with the fault.
  void failCall(Call call, int nth, FsFault fault) { faults_[{call, nth}] = fault; }
  /// A write that puts only this many bytes and reports nothing wrong.
  void shortWrite(int nth, std::size_t count) { shortWrites_[nth] = count; }
  /// How many bytes the reads have delivered so far.
  std::int64_t bytesRead() const { return bytesRead_; }

  OpenResult openForRead(const std::string& path) override;
  OpenResult openForWrite(const std::string& path) override;
  IoResult read(FileHandle handle, char* into, std::size_t n) override;
  IoResult readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;
  void discard(FileHandle handle) override;

 private:
  FsFault next(Call call);
  FileSystem& inner_;
  std::map<std::pair<Call, int>, FsFault> faults_;
  std::map<Call, int> counts_;
  std::map<int, std::size_t> shortWrites_;
  std::int64_t bytesRead_ = 0;
};

/// A whole run of the main sequence on an in-memory board, without a display.
struct MemoryRun {
  MemoryFileSystem fs;
  StringSink sink;
  Console console{80, 25, nullptr, &sink};
  MainSequence sequence{console, fs, nullptr};
  void run(const std::string& configPath = "BOARD.CFG") { sequence.run(TextValue(configPath)); }
  const std::string& screen() const { return sink.bytes(); }
  std::vector<int> codes() const { return reportedCodes(sink.bytes()); }
};

/// The lines of bytes, each ended by end (which is left out); a last unended piece is dropped.
std::vector<std::string> splitLines(const std::string& bytes, const std::string& end = "\r\n");

/// A configuration file's bytes from its six lines, CR LF after each.
std::string configText(const std::vector<std::string>& lines);

/// One caller record as the board writes it.
std::string callerRecord(int number, const std::string& name, const std::string& date, const std::string& on,
                         const std::string& off, const std::string& speed = "9600 baud.");

}  // namespace brisquen::test
