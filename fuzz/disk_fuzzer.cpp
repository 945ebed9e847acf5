// Fuzzes a whole run on the real file system, in a folder of its own: the
// configuration's three paths are picked from names that reach the caller log
// under other spellings, through links, through folders, or reach the
// configuration, an old caller log, a folder, a FIFO or a device. What must
// always hold: nothing outside the expected names appears, the configuration
// and the old log are never written, the caller log neither when it was read or
// holds a record, no descriptor stays open, and bulletins given their own
// names are whole.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/posix/posixdisk.h"
#include "prim/diskfilesystem.h"
#include "runchecks.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 17> names = {
    "callers.log",
    "CALLERS.LOG",
    "./callers.log",
    "sub/../callers.log",
    "link.log",
    "hard.log",
    "plain.txt",
    "colour.ans",
    "PLAIN.TXT",
    "old.log",
    "board.cfg",
    "BOARD.CFG",
    "missing/x",
    "sub",
    "/dev/null",
    "fifo",
    "",
};
constexpr std::size_t plainName = 6, colourName = 7;
bool readsTheLog(std::size_t pick) { return pick <= 5; }

const std::string oldLog = "old\r\n**** CALLER #1 ****\r\n";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void spill(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The folder every input runs in; made once, removed at exit.
const fs::path& home() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "brisquen-disk-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(home(), ignored);
    });
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

// Input: three bytes picking the log, plain and colour paths, configuration lines
// 1, 5 and 6 split at bytes 0xFD, a byte 0xFF, then the caller log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t pick[3] = {0, plainName, colourName};
  for (std::size_t i = 0; i < 3 && i < input.size(); ++i) pick[i] = static_cast<unsigned char>(input[i]) % names.size();
  const std::string rest = input.size() > 3 ? input.substr(3) : std::string();
  const std::size_t split = rest.find('\xff');
  const std::string log = split == std::string::npos ? std::string() : rest.substr(split + 1);
  std::string parts[3];
  fuzzcheck::splitParts(rest.substr(0, split), parts);
  const std::string config = parts[0] + "\r\n" + names[pick[0]] + "\r\n" + names[pick[1]] + "\r\n" + names[pick[2]] +
                             "\r\n" + parts[1] + "\r\n" + parts[2] + "\r\n";

  const fs::path& dir = home();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  fs::create_directory(dir / "sub");
  spill(dir / "callers.log", log);
  spill(dir / "old.log", oldLog);
  spill(dir / "board.cfg", config);
  fs::create_symlink("callers.log", dir / "link.log");
  fs::create_hard_link(dir / "callers.log", dir / "hard.log");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  if (::chdir(dir.c_str()) != 0) std::abort();

  const std::size_t descriptors = openDescriptors();
  {
    brisquen::PosixDisk disk;
    brisquen::DiskFileSystem files(disk);
    fuzzcheck::DropSink sink;
    brisquen::Console console(80, 25, nullptr, &sink);
    brisquen::MainSequence run(console, files, nullptr);
    run.run("BOARD.CFG");

    check(openDescriptors() == descriptors);
    check(slurp(dir / "board.cfg") == config);
    check(slurp(dir / "old.log") == oldLog);
    if (readsTheLog(pick[0]) || fuzzcheck::isCallerLog(log)) check(slurp(dir / "callers.log") == log);
    std::set<std::string> expected = {"sub", "callers.log", "old.log", "board.cfg", "link.log", "hard.log", "fifo"};
    expected.insert(names[pick[1]]);
    expected.insert(names[pick[2]]);
    for (const auto& entry : fs::directory_iterator(dir)) check(expected.count(entry.path().filename().string()) == 1);
    check(fs::is_empty(dir / "sub"));
    if (pick[1] == plainName && pick[2] == colourName) {
      fuzzcheck::checkBulletins(run, slurp(dir / "plain.txt"), slurp(dir / "colour.ans"));
    }
  }
  return 0;
}
