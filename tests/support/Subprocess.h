#pragma once
// Runs a program to completion and captures its output (tests only).

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelvara::testing {

struct ProcessResult {
  int exitCode = -1;  ///< exit status, or 128 + signal number
  std::string out;
  std::string err;
};

/// Runs argv[0] (a path) with the arguments; `environment` entries are set on top of this
/// process's environment. Stdin is /dev/null. Blocks until the program ends.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {});

/// Starts argv[0] (a path) with the arguments and this process's environment plus `environment`,
/// without waiting. Stdin is /dev/null; stdout and stderr go to the files named (created or
/// truncated, e.g. "/dev/null"), or to this process's own where a name is empty. Returns its
/// process id (the caller waits for it), -1 on failure.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                   const std::string& stdoutTo = {}, const std::string& stderrTo = {});

/// Starts this test executable again as another process, running only the tests that match
/// `gtestFilter`, with this process's environment plus `environment`; it shares this process's
/// standard output and error. Returns its process id (the caller waits for it), -1 on failure.
pid_t spawnThisTestAgain(const std::string& gtestFilter, const std::map<std::string, std::string>& environment);

}  // namespace kelvara::testing
