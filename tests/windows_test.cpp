// What only Windows has: drive letters and the forms of a path, share modes,
// the read-only attribute, long paths and names beyond ASCII.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "prim/channels.h"
#include "support/testsupport.h"

namespace brisquen {
namespace {

using test::failureOf;
using test::TempDir;

std::wstring wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

class WindowsChannels : public testing::Test {
 protected:
  WindowsChannels() {
    folder = std::filesystem::path(dir.path()).make_preferred().string();  // C:\...\brisquen-test-...
    dir.write("callers.log", "first\r\n");
  }
  std::string readVia(const std::string& path) {
    const int code = failureOf([&] { channels.openForReading(path, 1); });
    if (code != 0) return "error " + std::to_string(code);
    const std::string line = channels.readLine(1).str();
    channels.closeChannel(1);
    return line;
  }

  TempDir dir;
  std::string folder;
  std::unique_ptr<FileSystem> fs = platform::fileSystem();
  ChannelTable channels{*fs};
};

TEST_F(WindowsChannels, EveryFormOfAPath) {
  ASSERT_EQ(folder.substr(1, 2), ":\\");
  const std::string drive = folder.substr(0, 2);  // C:
  const std::string name = std::filesystem::path(folder).filename().string();
  ASSERT_TRUE(::SetCurrentDirectoryW(wide(folder).c_str()));
  EXPECT_EQ(readVia(folder + "\\callers.log"), "first");
  EXPECT_EQ(readVia(drive + "callers.log"), "first");               // relative to that drive's current folder
  EXPECT_EQ(readVia(folder.substr(2) + "\\callers.log"), "first");  // from the drive's root
  EXPECT_EQ(readVia("..\\" + name + "\\CALLERS.LOG"), "first");
  std::string slashes = folder + "/callers.log";
  for (auto& c : slashes) c = c == '\\' ? '/' : c;
  EXPECT_EQ(readVia(slashes), "first");
  // A drive that is not there: a name relative to it is no device at all; from its root, no path.
  char missing = 0;
  for (char d = 'Q'; d >= 'D' && missing == 0; --d) {
    if ((::GetLogicalDrives() & (1u << (d - 'A'))) == 0) missing = d;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(readVia(std::string(1, missing) + ":callers.log"), "error 68");
  EXPECT_EQ(readVia(std::string(1, missing) + ":\\callers.log"), "error 76");
  EXPECT_EQ(readVia("\\\\no-such-server\\share\\callers.log").substr(0, 6), "error ");
}

TEST_F(WindowsChannels, APathLongerThan260Characters) {
  std::string path = folder;
  std::vector<std::wstring> made;  // in the long form, which every call takes
  while (path.size() < 300) {
    path += "\\a-folder-with-a-long-name";
    made.push_back(L"\\\\?\\" + wide(path));
    ASSERT_TRUE(::CreateDirectoryW(made.back().c_str(), nullptr));
  }
  channels.openForWriting(path + "\\bulletin.txt", 1);
  channels.writeLine(1, "deep");
  channels.closeChannel(1);
  EXPECT_EQ(readVia(path + "\\bulletin.txt"), "deep");
  EXPECT_TRUE(::DeleteFileW((made.back() + L"\\bulletin.txt").c_str()));
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::RemoveDirectoryW(it->c_str());
}

TEST_F(WindowsChannels, AFileHeldWithoutSharingIsRefused) {
  HANDLE held = ::CreateFileW(wide(folder + "\\callers.log").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(failureOf([&] { channels.openForReading(folder + "\\callers.log", 1); }), 70);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(folder + "\\callers.log", 1); }), 70);
  ::CloseHandle(held);
  EXPECT_EQ(dir.read("callers.log"), "first\r\n");
}

TEST_F(WindowsChannels, ALogTheBoardHoldsOpenForAppendingIsStillRead) {
  HANDLE board = ::CreateFileW(wide(folder + "\\callers.log").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ::WriteFile(board, "second\r\n", 8, &put, nullptr);
  channels.openForReading(folder + "\\callers.log", 1);
  EXPECT_EQ(channels.readLine(1).str(), "first");
  EXPECT_EQ(channels.readLine(1).str(), "second");
  channels.closeChannel(1);
  ::CloseHandle(board);
}

TEST_F(WindowsChannels, AReadOnlyFileIsNotWritten) {
  dir.write("old.txt", "keep");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder + "\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE writer =
      ::CreateFileW(wide(folder + "\\old.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (writer != INVALID_HANDLE_VALUE) {
    ::CloseHandle(writer);
    ::SetFileAttributesW(wide(folder + "\\old.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets a writer past the read-only attribute (Wine run by root does)";
  }
  EXPECT_EQ(failureOf([&] { channels.openForWriting(folder + "\\old.txt", 1); }), 75);
  ::SetFileAttributesW(wide(folder + "\\old.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir.read("old.txt"), "keep");
}

TEST_F(WindowsChannels, OneFileUnderAnotherSpellingOrShortName) {
  channels.openForReading(folder + "\\callers.log", 1);
  channels.closeChannel(1);
  std::wstring shortName(MAX_PATH, L'\0');
  const DWORD n = ::GetShortPathNameW(wide(folder + "\\callers.log").c_str(), shortName.data(), MAX_PATH);
  shortName.resize(n);
  std::string spellings[] = {folder + "\\CALLERS.LOG", folder + "\\.\\callers.log",
                             std::filesystem::path(shortName).string()};
  for (const auto& spelling : spellings) {
    EXPECT_EQ(failureOf([&] { channels.openForWriting(spelling, 2); }), 75) << spelling;
  }
  channels.openForWriting(folder + "\\out.txt", 1);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(folder + "\\OUT.TXT", 2); }), 55);
  EXPECT_EQ(dir.read("callers.log"), "first\r\n");
}

// The names in folder that a run left behind: anything but the board's files.
std::vector<std::string> leftovers(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".brisquen-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A node showing a bulletin, as the C runtime opens a file (sharing reading
// and writing, not removal) unless told another sharing: it reads the first
// bytes at once and the rest when it lets go.
class Node {
 public:
  explicit Node(const std::string& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
      : h_(::CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    readUpTo(4);
  }
  ~Node() { letGo(); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  bool holds() const { return h_ != INVALID_HANDLE_VALUE; }
  /// Reads the rest and closes; all it was shown.
  std::string letGo() {
    if (h_ != INVALID_HANDLE_VALUE) {
      readUpTo(1 << 20);
      ::CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
    }
    return shown_;
  }

 private:
  void readUpTo(std::size_t n) {
    std::string part(n, '\0');
    DWORD got = 0;
    if (h_ != INVALID_HANDLE_VALUE && ::ReadFile(h_, part.data(), static_cast<DWORD>(n), &got, nullptr)) {
      shown_ += part.substr(0, got);
    }
  }
  HANDLE h_;
  std::string shown_;
};

/// Lets the node go after ms milliseconds, on a thread of its own; what it
/// was shown lands in shown.
std::thread letGoAfter(Node& node, int ms, std::string& shown) {
  return std::thread([&node, ms, &shown] {
    ::Sleep(static_cast<DWORD>(ms));
    shown = node.letGo();
  });
}

TEST_F(WindowsChannels, ABulletinIsReplacedWholeAtTheClose) {
  // No node showing the bulletin, then a node that lets go while the close
  // waits for it: with the C runtime's sharing, and sharing removal too. The
  // node sees yesterday's bulletin whole, and the new one takes its place.
  const DWORD shares[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
  const std::string today = std::string(3000, 't') + "\r\n";  // more than one block goes out before the close
  for (const DWORD share : shares) {
    SCOPED_TRACE(share);
    dir.write("lastcall.txt", "yesterday\r\n");
    std::optional<Node> node;
    if (share != 0) {
      node.emplace(folder + "\\lastcall.txt", share);
      ASSERT_TRUE(node->holds());
    }
    channels.openForWriting(folder + "\\lastcall.txt", 1);
    channels.writeLine(1, std::string(3000, 't'));
    EXPECT_EQ(dir.read("lastcall.txt"), "yesterday\r\n");
    std::string shown;
    std::thread lettingGo = node ? letGoAfter(*node, 500, shown) : std::thread();
    EXPECT_EQ(failureOf([&] { channels.closeChannel(1); }), 0);
    if (lettingGo.joinable()) {
      lettingGo.join();
      EXPECT_EQ(shown, "yesterday\r\n");
    }
    EXPECT_EQ(dir.read("lastcall.txt"), today);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

TEST_F(WindowsChannels, ANodeThatHoldsOnPastTheWaitKeepsYesterdaysBulletin) {
  // Nothing is ever copied over a file another program has open: after the
  // wait the close fails, yesterday's bulletin stays whole and the new one goes.
  struct CloseSeen : test::FaultyFileSystem {
    using FaultyFileSystem::FaultyFileSystem;
    FsFault close(FileHandle handle) override { return closed = FaultyFileSystem::close(handle); }
    FsFault closed = FsFault::none;
  } seen{*fs};
  ChannelTable held{seen};
  dir.write("lastcall.txt", "yesterday\r\n");
  Node node(folder + "\\lastcall.txt");
  ASSERT_TRUE(node.holds());
  held.openForWriting(folder + "\\lastcall.txt", 1);
  held.writeLine(1, "today");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { held.closeChannel(1); }), 70);
  EXPECT_EQ(seen.closed, FsFault::heldOpen);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(FileSystem::lockWaitSeconds - 1));
  EXPECT_EQ(node.letGo(), "yesterday\r\n");
  EXPECT_EQ(dir.read("lastcall.txt"), "yesterday\r\n");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// The access list of a file, as text; empty when it cannot be read.
std::wstring accessListOf(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  std::wstring list;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
    list = text;
    ::LocalFree(text);
  }
  ::LocalFree(sd);
  return list;
}

TEST_F(WindowsChannels, AReplacedBulletinKeepsItsAttributesAndItsOwnAccessList) {
  // Hidden and system, and an access list set on the file itself, protected
  // from the folder's: the new bulletin has them all.
  dir.write("lastcall.txt", "yesterday\r\n");
  const std::string path = folder + "\\lastcall.txt";
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  PSECURITY_DESCRIPTOR own = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;AU)", SDDL_REVISION_1,
                                                                     &own, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ::GetSecurityDescriptorDacl(own, &present, &list, &defaulted);
  ASSERT_EQ(::SetNamedSecurityInfoW(wide(path).data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    list, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(own);
  // (Wine keeps no access list: it gives the file the modes the list stands
  // for, and reads them back as a list of its own)
  const std::wstring before = accessListOf(path);
  ASSERT_FALSE(before.empty());
  channels.openForWriting(path, 1);
  channels.writeLine(1, "today");
  channels.closeChannel(1);
  EXPECT_EQ(dir.read("lastcall.txt"), "today\r\n");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(::GetFileAttributesW(wide(path).c_str()) & kept, kept);
  EXPECT_EQ(accessListOf(path), before);
  ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsChannels, ANewBulletinIsThereOnlyFromTheClose) {
  channels.openForWriting(folder + "\\new.txt", 1);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(folder + "\\NEW.TXT", 2); }), 55);  // one file, not there yet
  channels.writeLine(1, "today");
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt")));
  channels.closeChannel(1);
  EXPECT_EQ(dir.read("new.txt"), "today\r\n");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(WindowsChannels, AHardLinkedBulletinIsWrittenInPlaceUnderALock) {
  dir.write("lastcall.txt", "yesterday\r\n");
  ASSERT_TRUE(
      ::CreateHardLinkW(wide(folder + "\\shown.txt").c_str(), wide(folder + "\\lastcall.txt").c_str(), nullptr));
  channels.openForWriting(folder + "\\lastcall.txt", 1);
  channels.writeLine(1, "today");
  channels.closeChannel(1);
  EXPECT_EQ(dir.read("shown.txt"), "today\r\n");
  EXPECT_EQ(dir.read("lastcall.txt"), "today\r\n");
}

TEST(WindowsVolumes, FilesOfTwoVolumesThatShareAnIndexAreTwoFiles) {
  // Two file systems made by tests/windows/run.sh: under Wine both have serial 0.
  wchar_t both[1024] = {};
  if (::GetEnvironmentVariableW(L"BRISQUEN_TWO_VOLUMES", both, 1024) == 0) {
    GTEST_SKIP() << "no two volumes of their own here (tests/windows/run.sh mounts them as root)";
  }
  const std::wstring list(both);
  const std::wstring one = list.substr(0, list.find(L';')), two = list.substr(list.find(L';') + 1);
  auto utf8 = [](const std::wstring& w) { return std::filesystem::path(w).string(); };
  const std::string log = utf8(one) + "\\callers.log", bulletin = utf8(two) + "\\lastcall.txt";
  std::ofstream(log, std::ios::binary) << "**** CALLER #1 ****\r\n";
  std::ofstream(bulletin, std::ios::binary) << "yesterday\r\n";
  auto indexOf = [](const std::string& path) {
    HANDLE h = ::CreateFileW(std::filesystem::path(path).wstring().c_str(), 0, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return std::pair(info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  };
  if (indexOf(log) != indexOf(bulletin)) GTEST_SKIP() << "the two files do not share a serial number and an index here";
  std::unique_ptr<FileSystem> fs = platform::fileSystem();
  ChannelTable channels{*fs};
  channels.openForReading(log, 1);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(bulletin, 2); }), 0);
  channels.writeLine(2, "today");
  channels.closeChannel(2);
  channels.closeChannel(1);
  std::ifstream written(bulletin, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "today\r\n");
  // One file under two spellings is still one.
  channels.openForWriting(utf8(two) + "\\new.txt", 1);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(utf8(two) + "\\NEW.TXT", 2); }), 55);
  EXPECT_EQ(failureOf([&] { channels.openForWriting(utf8(one) + "\\CALLERS.LOG", 4); }), 75);  // read this run
}

TEST(WindowsRuns, AKillLeavesTheOldBulletinsOrTheNewAndTheNextRunTidies) {
  test::ExampleBoard reference;
  ASSERT_EQ(test::runProgram(reference.dir.path(), {"board.cfg"}).exitStatus, 0);
  const std::string yesterday = "\x0c\x02 yesterday\r\n\x05\x10\r\n";
  for (unsigned us = 0; us <= 60000; us += 3000) {
    SCOPED_TRACE(us);
    test::ExampleBoard board;
    board.dir.write("lastcall.txt", yesterday);
    board.dir.write("lastcall.ans", yesterday);
    test::RunOptions options;
    options.killAfterMicroseconds = us + 1;
    test::runProgram(board.dir.path(), {"board.cfg"}, options);
    for (const char* b : {"lastcall.txt", "lastcall.ans"}) {
      const std::string now = board.dir.read(b);
      EXPECT_TRUE(now == yesterday || now == reference.dir.read(b)) << b;
    }
    EXPECT_EQ(test::runProgram(board.dir.path(), {"board.cfg"}).exitStatus, 0);
    board.expectBulletinsWhole();
    EXPECT_EQ(leftovers(board.dir), std::vector<std::string>{});
  }
}

TEST(WindowsRuns, AKillWhileANodeHoldsABulletinLeavesItOldOrNew) {
  // The node lets go part way through the run's wait for it; the kills fall
  // before, during and after that wait.
  test::ExampleBoard reference;
  ASSERT_EQ(test::runProgram(reference.dir.path(), {"board.cfg"}).exitStatus, 0);
  const std::string yesterday = "\x0c\x02 yesterday\r\n\x05\x10\r\n";
  for (unsigned ms = 50; ms <= 1250; ms += 150) {
    SCOPED_TRACE(ms);
    test::ExampleBoard board;
    board.dir.write("lastcall.txt", yesterday);
    board.dir.write("lastcall.ans", yesterday);
    const std::string folder = std::filesystem::path(board.dir.path()).make_preferred().string();
    Node node(folder + "\\lastcall.txt");
    ASSERT_TRUE(node.holds());
    std::string shown;
    std::thread lettingGo = letGoAfter(node, 600, shown);
    test::RunOptions options;
    options.killAfterMicroseconds = ms * 1000;
    test::runProgram(board.dir.path(), {"board.cfg"}, options);
    lettingGo.join();
    EXPECT_EQ(shown, yesterday);
    for (const char* b : {"lastcall.txt", "lastcall.ans"}) {
      const std::string now = board.dir.read(b);
      EXPECT_TRUE(now == yesterday || now == reference.dir.read(b)) << b;
    }
    EXPECT_EQ(test::runProgram(board.dir.path(), {"board.cfg"}).exitStatus, 0);
    board.expectBulletinsWhole();
    EXPECT_EQ(leftovers(board.dir), std::vector<std::string>{});
  }
}

TEST(WindowsRuns, NamesBeyondAscii) {
  // The argument comes in as UTF-16 and becomes UTF-8 bytes; a path in the
  // configuration may be UTF-8 or, from an old DOS editor, code page 437.
  test::ExampleBoard board;
  const std::filesystem::path folder(board.dir.path());
  std::filesystem::rename(folder / "callers.log", folder / std::filesystem::u8path("caf\xc3\xa9.log"));
  std::filesystem::remove(folder / "board.cfg");
  std::ofstream(folder / std::filesystem::u8path("b\xc3\xb8rd.cfg"), std::ios::binary)
      << test::configText({"Harbour Light BBS", "caf\xc3\xa9.log", "caf\x82.txt", "lastcall.ans", "10", "YES"});
  const auto result = test::runProgram(board.dir.path(), {"b\xc3\xb8rd.cfg"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(test::reportedCodes(result.output).empty()) << result.output;
  std::ifstream plain(folder / std::filesystem::u8path("caf\xc3\xa9.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plain), {}),
            test::readFile(test::sourceFile("tests/fixtures/example.txt")));
  board.expectBulletinsWhole("", "lastcall.ans");
}

}  // namespace
}  // namespace brisquen
