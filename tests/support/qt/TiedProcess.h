#pragma once
// Ties a QProcess's child to the test: once started, the child is killed by the kernel when the
// thread that started it ends, also when the test process aborts or is killed, so a failed run
// leaves no server or program behind. Call before start(), on a thread that outlives the child
// (the test's own thread). Tests only.

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kelvara::testing {

inline void tieToTestProcess(QProcess& process) {
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have ended between the fork and the call above.
    if (::getppid() != parent) ::_exit(127);
  });
}

}  // namespace kelvara::testing
