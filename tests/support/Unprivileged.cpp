/*
 * Runs a check directly when the process is not root, and otherwise in a forked child that has
 * switched to the user nobody. The child sends its output through a pipe and its outcome through
 * its exit status. The parent reads the pipe to the end, collects the status, and turns it into a
 * skip reason, a gtest failure or nothing.
 */
#include "tests/support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kelvara::testing {
namespace {

// The child's exit status when it could not switch user (its output says why).
constexpr int kCannotDrop = 77;

// Counts the failed assertions recorded so far in the running test, or 0 when no test is running.
int failedParts() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return 0;
  const ::testing::TestResult* result = test->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  return failed;
}

// _exit skips exit handlers and static destructors, which belong to the parent's copy of the
// program. It doesn't flush buffers either, so that is done by hand or the child's messages would
// be lost.
[[noreturn]] void endChild(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

[[noreturn]] void runChild(int out, uid_t uid, gid_t gid, const std::function<void()>& check) {
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  // The order matters: groups and group id change while the process is still root, because giving
  // up the user id takes away the right to change them.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
    std::printf("cannot switch to the user nobody: %s\n", std::strerror(errno));
    endChild(kCannotDrop);
  }
  uid_t r, e, s;
  // Real, effective and saved ids must all have changed, and an attempt to become root again has
  // to fail before the check may run.
  if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid || ::setuid(0) == 0) {
    std::printf("the switch to the user nobody did not hold\n");
    endChild(kCannotDrop);
  }
  // The fork copied the failures the test had already recorded, so only new ones count. With 2
  // before and 3 after, the child ends with 1; with 2 and 2 it ends with 0.
  const int before = failedParts();
  try {
    check();
  } catch (const std::exception& e) {
    std::printf("the check threw: %s\n", e.what());
    endChild(1);
  } catch (...) {
    std::printf("the check threw something that is not a std::exception\n");
    endChild(1);
  }
  endChild(failedParts() > before ? 1 : 0);
}

}  // namespace

std::optional<std::string> runAsUnprivilegedUser(const std::function<void()>& check) {
  if (::geteuid() != 0) {
    check();
    return std::nullopt;
  }
  const passwd* user = ::getpwnam("nobody");
  // A "nobody" with user id 0 would still be root, so it is refused like a missing account.
  if (user == nullptr || user->pw_uid == 0) return "running as root and there is no user 'nobody' to run the check as";
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    // The failure is already recorded, so no reason is returned; a reason would make the macro
    // skip the test.
    return std::nullopt;
  }
  // Output still buffered here would otherwise be written a second time by the child.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    runChild(pipeFds[1], uid, gid, check);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[4096];
  // Reading goes on until the write end is closed, and comes before waitpid so that a child with
  // much output can't block on a full pipe.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // This status means the check never started, so it becomes a reason to skip and not a failure.
  // The trailing newlines are cut to let the reason end cleanly.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) {
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return "running as root and " + output;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    ADD_FAILURE() << "the check run as the user nobody failed (" << how << "):\n" << output;
  }
  return std::nullopt;
}

}  // namespace kelvara::testing
