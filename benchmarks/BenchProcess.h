#pragma once
// What the whole-program benchmarks share: the machine's load, shell quoting, and starting a
// shell script with some environment variables replaced and its output sent to given files.

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace kelvara::bench {

/// The 1, 5 and 15 minute load averages, as /proc/loadavg writes them.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

/// The kelvara-tool under test: KELVARA_BENCH_TOOL when set (a copy of another build's tool,
/// so two builds can be compared in alternating rounds), else the one of this build folder.
inline std::filesystem::path toolUnderTest(const std::filesystem::path& build) {
  if (const char* chosen = std::getenv("KELVARA_BENCH_TOOL"); chosen && *chosen) return chosen;
  return build / "tools" / "kelvara-tool" / "kelvara-tool";
}

/// `s` as one word for bash.
inline std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// Starts `bash -c script` with this process's environment, `extra` replacing or adding
/// variables, stdout on outFd and stderr on errFd. posix_spawn's result (0: started).
inline int spawnShell(const std::string& script, const std::map<std::string, std::string>& extra, int errFd, int outFd,
                      pid_t& pid) {
  std::vector<std::string> args{"/bin/bash", "-c", script};
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!extra.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  const int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace kelvara::bench
