// The test support's POSIX side: temporary folders and running the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"

namespace brisquen::test {

std::string makeTempFolder() {
  // The text must be a writable string, because mkdtemp puts the chosen characters over the six
  // X's in place; pattern then holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "brisquen-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string programPath() { return BRISQUEN_BINARY; }

// Cuts the emulator text at each '|' and puts program last; an empty emulator text leaves program
// alone. For "run|-x", the first bar is at 3 and gives "run"; from 4 no bar is found, so min turns
// npos into the size, 6, and gives "-x".
std::vector<std::string> programCommand(const std::string& program) {
  std::vector<std::string> words;
  const std::string emulator = BRISQUEN_EMULATOR;  // words split at '|'
  for (std::size_t at = 0; at < emulator.size();) {
    const std::size_t bar = std::min(emulator.find('|', at), emulator.size());
    words.push_back(emulator.substr(at, bar - at));
    at = bar + 1;
  }
  words.push_back(program);
  return words;
}

void execProgram(const std::vector<std::string>& arguments, const std::string& program) {
  std::vector<std::string> words = programCommand(program.empty() ? programPath() : program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, so words must be complete before this loop and
  // stay unchanged until execv, which also needs the closing null.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    // With the copies on 0, 1 and 2 in place, the first descriptors must go: a read end kept here
    // would hide from the program that its reader has closed.
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], null}) ::close(fd);
    if (options.output == RunOptions::Output::closed) ::close(1);
    if (options.output == RunOptions::Output::deviceFull) {
      const int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, 1);
      ::close(full);
    }
    // Zero is a real limit, hence >= 0. Limits set here stay in force across exec, so they bind
    // the program and not the test.
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // The group changes first, since after setuid has given up root setgid would be refused. The
    // chdir below then runs as the new user, so folder must let that user in.
    if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::alarm(options.timeLimitSeconds);  // outlives exec: a hung run is ended by SIGALRM
    execProgram(arguments, options.program);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  std::thread killer;
  if (options.killAfterMicroseconds > 0) {
    killer = std::thread([child, us = options.killAfterMicroseconds] {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      ::kill(child, SIGKILL);  // not yet reaped, so the number is still the child's
    });
  }
  ProgramResult result;
  char buf[4096];
  if (options.output == RunOptions::Output::closedAfterOneByte) {
    if (::read(outPipe[0], buf, 1) == 1) result.output.push_back(buf[0]);
    ::close(outPipe[0]);
    // poll skips an entry with a negative descriptor, so the loop below then waits for standard
    // error alone and open starts at 0 + 1 = 1.
    outPipe[0] = -1;
  }
  // Both streams at once, so that neither can fill up while the other is read.
  pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  for (int open = (outPipe[0] >= 0) + 1; open > 0;) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed writer may show as POLLHUP alone, and it takes
      // the read returning 0 to close the stream and end the loop.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t got = ::read(streams[i].fd, buf, sizeof buf);
      if (got > 0) {
        into[i]->append(buf, static_cast<std::size_t>(got));
      } else {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  // This join must come before waitpid: once the child is reaped its number may pass to another
  // process, which the killer would then hit.
  if (killer.joinable()) killer.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace brisquen::test
