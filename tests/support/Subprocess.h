#pragma once
// Runs a program to completion and captures its output (tests only).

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

}  // namespace kelvara::testing
