/*
 * Starts other programs for tests through posix_spawn, with standard input from /dev/null and an
 * environment merged from this process's own and the caller's entries. One path captures both
 * output streams through pipes and waits for the exit status. The other returns the process id at
 * once and leaves the waiting to the caller, and rerunning the test executable is a thin layer
 * over it.
 */
#include "tests/support/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace kelvara::testing {
namespace {

// This process's environment with `overrides` set on top, as NAME=value entries.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An inherited variable that is overridden is left out here, so its name appears once in the
    // result. With an override for HOME, the inherited HOME=… entry is dropped and the new one is
    // added by the loop below.
    if (!overrides.contains(entry.substr(0, entry.find('=')))) entries.push_back(entry);
  }
  for (const auto& [key, value] : overrides) entries.push_back(key + "=" + value);
  return entries;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of the started program, which gets just the copies
  // that adddup2 makes as 1 and 2, since duplicates don't carry the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> envStrings = environmentWith(environment);
  // These arrays point into envStrings and argvCopy, so both vectors must stay unchanged until the
  // spawn call has returned. The null at the end of each marks where the list stops.
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, which is why rc and not errno goes into the
  // message below. It does no PATH search, so args[0] has to be a path.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }

  ProcessResult result;
  // Both pipes are drained together, because a program that fills one while this process waits on
  // the other would block for good. End of file can arrive since this process has already closed
  // its own write ends.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe with nothing left to read may report POLLHUP without POLLIN, and it still
      // has to be read once to see the end of file.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips entries with a negative descriptor, so a finished stream stays in the array
        // without waking the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program that exits with 3 gives 3, and one killed by SIGKILL (9) gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

pid_t spawnProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                   const std::string& stdoutTo, const std::string& stderrTo) {
  if (argv.empty()) return -1;
  std::vector<std::string> env = environmentWith(environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  std::vector<char*> args;
  for (auto& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // With an empty name no action is added, so the child keeps this process's stream.
  if (!stdoutTo.empty()) posix_spawn_file_actions_addopen(&actions, 1, stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!stderrTo.empty()) posix_spawn_file_actions_addopen(&actions, 2, stderrTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int status = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

pid_t spawnThisTestAgain(const std::string& gtestFilter, const std::map<std::string, std::string>& environment) {
  std::error_code ignored;
  // The link gives the full path of the running executable, so the rerun doesn't depend on the
  // current folder or on how the test was started.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
  return spawnProcess({self, "--gtest_filter=" + gtestFilter}, environment);
}

}  // namespace kelvara::testing
