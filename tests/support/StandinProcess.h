#pragma once
// Test-side handle on a kelvara-cloud-standin process (header-only; tests only).
//
// The constructor starts the stand-in on a free 127.0.0.1 port, reads its {"port":N} line and
// returns once it serves; the destructor ends it (SIGTERM, then SIGKILL). The child also gets
// SIGTERM when the thread that started it dies, so a crashed test leaves no server behind.
// The control helpers speak the stand-in's "/_control/…" interface through Platform/Http.
//
// Finding the executable: $KELVARA_CLOUD_STANDIN, else tools/cloud-standin/kelvara-cloud-standin
// in a parent folder of the running test executable (the build tree). available() is false when
// neither exists, so a test can skip with a clear message.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Http/Http.h"
#include "Platform/Json/Json.h"

namespace kelvara::standin {

class StandinProcess {
 public:
  static std::optional<std::filesystem::path> executable() {
    if (const char* env = std::getenv("KELVARA_CLOUD_STANDIN"); env != nullptr && *env != '\0') return std::filesystem::path(env);
    std::error_code ec;
    auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !ec && !dir.empty(); dir = dir.parent_path()) {
      const auto candidate = dir / "tools" / "cloud-standin" / "kelvara-cloud-standin";
      if (std::filesystem::exists(candidate)) return candidate;
      if (dir == dir.root_path()) break;
    }
    return std::nullopt;
  }
  static bool available() { return executable().has_value(); }

  explicit StandinProcess(std::vector<std::string> arguments = {}) {
    const auto exe = executable();
    if (!exe) throw std::runtime_error("kelvara-cloud-standin not found (build tools/cloud-standin)");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{exe->string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(cargv[0], cargv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    try {
      port_ = platform::json::require<int>(platform::json::parse(line.substr(0, line.find('\n'))), "port");
    } catch (const std::exception&) {
      terminate();
      throw std::runtime_error("kelvara-cloud-standin did not report its port: " + line);
    }
  }

  ~StandinProcess() { terminate(); }
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>/" — the base URL the clients append "v1/…" to.
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  /// One control call; throws when the stand-in answers with a status other than 200.
  platform::Json control(const std::string& method, const std::string& pathAndQuery,
                         const platform::Json& body = platform::Json()) const {
    platform::http::Request r;
    r.method = method;
    r.url = baseURL() + "_control/" + pathAndQuery;
    r.requestTimeout = std::chrono::seconds(10);
    if (!body.is_null()) {
      r.body = platform::json::write(body);
      r.headers.add("Content-Type", "application/json");
    }
    const auto response = platform::http::send(r);
    if (response.status != 200) {
      throw std::runtime_error("control " + pathAndQuery + " answered " + std::to_string(response.status) + ": " + response.body);
    }
    return platform::json::parse(response.body);
  }

  /// Queues scripted responses for a path ("v1/scan"), consumed one per request, in order.
  void script(const std::string& path, const platform::Json& responses) const {
    control("POST", "script", platform::Json{{"path", path}, {"responses", responses}});
  }
  /// Lets the scripted responses that hold on this name answer (now, or as soon as they come).
  void release(const std::string& name) const { control("POST", "release", platform::Json{{"name", name}}); }
  /// The logged requests (all, or those of one path), oldest first.
  std::vector<platform::Json> requests(const std::string& path = "") const {
    const auto j = control("GET", path.empty() ? "requests" : "requests?path=" + path);
    return j.at("requests").get<std::vector<platform::Json>>();
  }
  platform::Json stats() const { return control("GET", "stats"); }
  /// A valid session token for the account, as if the device had signed in.
  std::string issueToken(const std::string& email, const std::string& deviceId) const {
    return control("POST", "session", platform::Json{{"email", email}, {"deviceId", deviceId}}).at("token").get<std::string>();
  }
  void setBalance(const std::string& email, std::int64_t balance) const {
    control("POST", "balance", platform::Json{{"email", email}, {"balance", balance}});
  }
  std::int64_t balance(const std::string& email) const {
    return control("GET", "balance?email=" + email).at("balance").get<std::int64_t>();
  }
  void setLatency(const std::string& path, std::chrono::milliseconds ms) const {
    control("POST", "latency", platform::Json{{"path", path}, {"ms", ms.count()}});
  }
  void setMode(const std::string& mode) const { control("POST", "mode", platform::Json{{"mode", mode}}); }
  void reset() const { control("POST", "reset", platform::Json::object()); }

 private:
  void terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kelvara::standin
