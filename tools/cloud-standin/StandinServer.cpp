#include "tools/cloud-standin/StandinServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Platform/Json/Base64.h"
#include "tools/cloud-standin/Validation.h"

namespace kelvara::standin {
namespace {

namespace json = platform::json;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only ASCII letters, so the result does not depend on the process locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Relies on the strict error handler, which makes dump throw when the string holds bytes that are
// not UTF-8.
bool isValidUtf8(std::string_view s) {
  try {
    (void)Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::strict);
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

// Encodes as ordinary Base64, then swaps the two characters that are special in URLs and drops the
// padding. The bytes FB FF encode to "+/8=" and come out as "-_8".
std::string base64url(std::string_view bytes) {
  std::string s = platform::base64::encode(bytes);
  for (char& c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Never fails: a '%' without two hex digits after it is copied as it stands. "a%20b+c" gives "a b
// c", while "100%" stays "100%".
std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      // Skips the two hex digits; the loop's own increment steps past the '%'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and '=' before decoding, so escaped separators stay inside their values.
// "a=1&b&c=x%3Dy" gives a="1", b="" and c="x=y". Empty items are skipped and repeated names are
// all kept.
std::multimap<std::string, std::string> parseQuery(std::string_view q) {
  std::multimap<std::string, std::string> out;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const auto item = q.substr(0, amp);
    const auto eq = item.find('=');
    if (!item.empty()) {
      out.emplace(percentDecode(item.substr(0, eq)), eq == std::string_view::npos ? std::string() : percentDecode(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return out;
}

// A request as the control routes report it: {"method","path","query","headers","body_b64"}.
Json describe(const StandinRequest& r) {
  // Headers go out as an array of pairs so that repeated names survive. The query is an object, so
  // for a repeated name the last value wins.
  Json headers = Json::array();
  for (const auto& [k, v] : r.headers) headers.push_back(Json::array({k, v}));
  Json query = Json::object();
  for (const auto& [k, v] : r.query) query[k] = v;
  return Json{{"method", r.method}, {"path", r.path}, {"query", query}, {"headers", headers},
              {"body_b64", platform::base64::encode(r.body)}};
}

std::int64_t nowUnixSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The accepted connection whose peer is 127.0.0.1:<remotePort>, found among our descriptors.
int findConnectionFd(int localPort, int remotePort) {
  // Linux lists the process's open descriptors here, one entry per number. The one returned is
  // only borrowed: the HTTP library still owns it, so callers may shut it down but must not close
  // it.
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Passes over "." and "..", which are not numbers.
    if (end == e->d_name || *end != '\0') continue;
    sockaddr_in local{}, peer{};
    socklen_t ll = sizeof(local), pl = sizeof(peer);
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0 || local.sin_family != AF_INET) continue;
    // A listening socket has the same local port but no peer, so it drops out here.
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    // Both ports have to match. If the client lives in this same process, its end of the
    // connection has the two ports swapped and is not mistaken for ours.
    if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

// Does not block, since the poll timeout is 0, and consumes nothing. It is called while the server
// mutex is held, so it has to stay that way.
bool peerClosed(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char c;
  // Readable can mean data or end of stream. Peeking tells them apart: 0 bytes means the peer has
  // closed, and any data stays in the socket for its real reader.
  return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// One scripted misbehaviour, as built by parseFault and carried out by applyFault. Several fields
// can be set together: the delay comes first, then the hold, and after that the first one set of
// hang, drop, raw, drip and truncate decides how the exchange ends. With none of them, status,
// headers and body form a normal answer.
struct Fault {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/json";
  std::int64_t delayMs = 0;
  bool hang = false;
  std::optional<std::string> hold;  // answered once "_control/release" names it
  bool drop = false;
  std::int64_t dripMs = 0;                // > 0: send the body one byte at a time, this far apart
  std::optional<std::int64_t> truncateAt;  // announce the full length, send this many bytes, close
  std::optional<std::string> raw;          // these bytes instead of any HTTP answer, then close
  std::optional<std::string> whenBodyContains;  // only for a request whose body holds this text
};

Fault parseFault(const Json& j) {
  Fault f;
  if (!j.is_object()) throw platform::JsonError("each response must be an object");
  f.status = json::optional<int>(j, "status").value_or(200);
  if (auto h = json::optional<std::map<std::string, std::string>>(j, "headers")) {
    for (auto& [k, v] : *h) f.headers.emplace_back(k, v);
  }
  if (auto b = json::optional<std::string>(j, "body")) f.body = *b;
  // Read after "body", so it replaces the plain text when both are given.
  if (auto b = json::optional<std::string>(j, "body_b64")) {
    auto bytes = platform::base64::decode(*b);
    if (!bytes) throw platform::JsonError("body_b64 is not Base64");
    f.body.assign(bytes->begin(), bytes->end());
  }
  // Comes after both body forms so that it lengthens whichever was used: a body of "{}" with 10
  // pad bytes becomes 12 bytes long. Trailing spaces keep a JSON body valid.
  if (auto pad = json::optional<std::int64_t>(j, "pad_bytes")) f.body.append(static_cast<std::size_t>(*pad), ' ');
  if (auto ct = json::optional<std::string>(j, "content_type")) f.contentType = *ct;
  f.delayMs = json::optional<std::int64_t>(j, "delay_ms").value_or(0);
  f.hang = json::optional<bool>(j, "hang").value_or(false);
  f.hold = json::optional<std::string>(j, "hold");
  f.drop = json::optional<bool>(j, "drop").value_or(false);
  f.dripMs = json::optional<std::int64_t>(j, "drip_ms").value_or(0);
  f.truncateAt = json::optional<std::int64_t>(j, "truncate_at");
  if (auto r = json::optional<std::string>(j, "raw")) f.raw = *r;
  f.whenBodyContains = json::optional<std::string>(j, "when_body_contains");
  return f;
}

// Added when a request arrives and completed by the Done guard in handle. Until then answeredMs is
// empty and status is 0. Status also stays 0 when no HTTP status was sent by design, as with a
// hang, drop or raw fault.
struct LogRecord {
  std::int64_t seq;
  StandinRequest request;
  std::int64_t receivedMs;
  std::optional<std::int64_t> answeredMs;
  int status = 0;
};

struct PathStats {
  std::int64_t count = 0;
  std::int64_t inFlight = 0;
  std::int64_t maxInFlight = 0;
};

struct Account {
  std::int64_t balance = 0;
  std::vector<LedgerEntry> ledger;
};

// The list is a local static so that it exists by the first call, even when registerRouteSet runs
// during static initialisation of another source file, where the order is not fixed.
std::vector<std::pair<std::string, RouteSetInstaller>>& routeSets() {
  static std::vector<std::pair<std::string, RouteSetInstaller>> sets;
  return sets;
}

}  // namespace

struct StandinServer::Impl {
  std::map<std::string, std::string> options;
  httplib::Server http;
  int port = 0;
  // Handlers by method and path, the path without its leading slash. Both tables are read without
  // the mutex, so they must not change once requests are being served.
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::map<std::pair<std::string, std::string>, Handler> controlRoutes;
  // Zero point of the times in the log. A reset does not move it, so times before and after a
  // reset can be compared.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::string hmacKey;

  // Guards the fields below. It is not recursive: methods ending in "Locked" expect the caller to
  // hold it, and no route handler or reset hook may be called with it held, since those call
  // public methods that lock it again.
  mutable std::mutex mutex;
  mutable std::condition_variable_any wake;
  std::uint64_t generation = 0;  // bumped by reset and stop; ends waits
  // Set by stop and not cleared again, so each later wait ends at once.
  bool stopping = false;
  std::map<std::string, StandinSession> sessions;
  std::map<std::string, Account> accounts;
  std::map<std::string, std::string> codes;
  std::deque<LogRecord> log;
  // Shared by log records and issued tokens, so log numbers rise but can have gaps: request 4 may
  // issue token 5, and the next request is then 6. A reset does not restart it.
  std::int64_t nextSeq = 0;
  std::int64_t nextTx = 0;
  std::map<std::string, PathStats> stats;
  // Requests being handled now over all paths, control routes excluded.
  std::int64_t inFlight = 0;
  std::int64_t peakInFlight = 0;
  // Faults waiting per path, oldest first.
  std::map<std::string, std::deque<Fault>> scripts;
  // A name stays here until the next reset, so a hold scripted after its release goes through
  // without waiting.
  std::set<std::string> released;  // holds named by "_control/release"
  std::map<std::string, std::chrono::milliseconds> latency;
  std::string mode;
  std::vector<std::function<void()>> resetHooks;

  std::int64_t elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  }

  // An option that is not a number makes stoll throw, which surfaces at the first use of an
  // account rather than at start-up.
  std::int64_t startingBalance() const {
    auto it = options.find("balance");
    return it == options.end() ? 40 : std::stoll(it->second);
  }

  std::string defaultMode() const {
    auto it = options.find("mode");
    return it == options.end() ? "deterministic" : it->second;
  }

  // Finds the account or creates it, so a mere lookup through here makes the account exist. The
  // reference is good only while the mutex is held, since a reset or removeAccount destroys the
  // account.
  Account& accountLocked(const std::string& email) {
    auto it = accounts.find(email);
    if (it == accounts.end()) {
      // A new account starts with its free credits, granted like any other ledger entry.
      Account account{startingBalance(), {}};
      // With the default of 40 the first ledger entry is +40 "trial_grant", so balance and ledger
      // agree from the start. A starting balance of 0 gets no entry.
      if (account.balance > 0) {
        account.ledger.push_back(LedgerEntry{"tx-" + std::to_string(++nextTx), account.balance, "trial_grant", nowUnixSeconds()});
      }
      it = accounts.emplace(email, std::move(account)).first;
    }
    return it->second;
  }

  // Returns the state to that of a fresh server but leaves options, routes, reset hooks, the token
  // key and both counters alone. Clearing the sessions makes tokens issued earlier unknown.
  void resetLocked() {
    sessions.clear();
    accounts.clear();
    codes.clear();
    log.clear();
    stats.clear();
    scripts.clear();
    released.clear();
    latency.clear();
    mode = defaultMode();
    // Requests still running are not forgotten, so the new peak starts from them: with 3 in flight
    // it is 3, not 0.
    peakInFlight = inFlight;
    // Must change under the same lock as the clearing: a request compares the generation it was
    // counted in with this one to tell whether its statistics and scripts still exist.
    ++generation;
    wake.notify_all();
  }

  // Waits until the deadline, a reset/stop, or (when fd >= 0) the peer closing the connection.
  // `since` is the generation the wait belongs to (a reset after it ends the wait at once).
  // `reached` (checked with the mutex held) ends the wait early, as a success.
  bool waitUntil(std::chrono::steady_clock::time_point deadline, int fd, std::optional<std::uint64_t> since = std::nullopt,
                 const std::function<bool()>& reached = {}) {
    std::unique_lock lock(mutex);
    // Without `since`, only a reset from now on counts. A caller that claimed something earlier
    // passes its generation, so a reset between the claim and this wait is not missed.
    const auto gen = since.value_or(generation);
    for (;;) {
      // Checked before the deadline, so a reset or stop wins even when the time is already up.
      if (stopping || generation != gen) return false;
      if (fd >= 0 && peerClosed(fd)) return false;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline || (reached && reached())) return true;
      // The condition variable is woken by reset, stop and release, but nothing signals a closed
      // connection, so the wait runs in slices of at most 20 ms to look again. A 50 ms wait takes
      // slices of about 20, 20 and 10.
      wake.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
  }

  // The next scripted fault of a path (mutex held), with the generation it was taken in.
  // The first scripted fault of the path that applies to this body (one without a condition
  // applies to any), taken off the queue.
  std::optional<Fault> takeFaultLocked(const std::string& path, const std::string& body) {
    auto it = scripts.find(path);
    if (it == scripts.end()) return std::nullopt;
    auto& queue = it->second;
    for (auto f = queue.begin(); f != queue.end(); ++f) {
      // A fault that does not apply keeps its place for a later request. If the first needs "b"
      // and the second has no condition, a body of "a" takes the second.
      if (f->whenBodyContains && body.find(*f->whenBodyContains) == std::string::npos) continue;
      // Moved out first, because erase destroys the element.
      Fault taken = std::move(*f);
      queue.erase(f);
      return taken;
    }
    return std::nullopt;
  }

  void handle(const httplib::Request& hreq, httplib::Response& hres);
  void applyFault(const Fault& fault, std::uint64_t since, const httplib::Request& hreq, httplib::Response& hres);
  void installControlRoutes(StandinServer& server);
};

// ---------------------------------------------------------------------------------------------

std::optional<std::string> StandinRequest::header(std::string_view name) const {
  // The first match wins when a header is repeated.
  for (const auto& [n, v] : headers) {
    if (equalsIgnoringCase(n, name)) return v;
  }
  return std::nullopt;
}

std::optional<std::string> StandinRequest::bearerToken() const {
  auto h = header("Authorization");
  // The scheme has to be exactly "Bearer " with one space and this case; the 7 below is its
  // length.
  if (!h || h->rfind("Bearer ", 0) != 0) return std::nullopt;
  std::string token = h->substr(7);
  if (token.empty()) return std::nullopt;
  return token;
}

StandinResponse StandinResponse::json(int status, const Json& body) {
  StandinResponse r;
  r.status = status;
  r.body = json::write(body);
  return r;
}

StandinResponse StandinResponse::badRequest(const std::string& detail) {
  StandinResponse r = json(400, Json{{"reason", "stand_in_bad_request"}, {"detail", detail}});
  // Tells handle that the request itself was refused, so that a scripted fault is kept for a later
  // request.
  r.rejected = true;
  return r;
}

StandinResponse StandinResponse::unauthorized() {
  StandinResponse r;
  r.status = 401;
  // With neither body nor content type, handle sets no content, so the 401 goes out bare.
  r.contentType.clear();
  r.rejected = true;
  return r;
}

// ---------------------------------------------------------------------------------------------

StandinServer::StandinServer(std::map<std::string, std::string> options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->mode = impl_->defaultMode();
  unsigned char key[32];
  // The key is fresh for each server object, so signatures differ between runs. Nothing checks
  // them afterwards: a token is valid if it is found among the sessions.
  if (RAND_bytes(key, sizeof key) != 1) throw std::runtime_error("no random bytes for the token key");
  impl_->hmacKey.assign(reinterpret_cast<char*>(key), sizeof key);

  auto& http = impl_->http;
  // Hanging and slow faults hold a worker each; keep plenty so other requests still get served.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // One request per connection, so shutting the socket down for a fault ends just that exchange.
  http.set_keep_alive_max_count(1);
  http.set_payload_max_length(256 * 1024 * 1024);
  // Each method and path goes to Impl::handle, which does its own routing; the library's route
  // table is not used for endpoints.
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  http.Get(".*", dispatch);
  http.Post(".*", dispatch);
  http.Put(".*", dispatch);
  http.Patch(".*", dispatch);
  http.Delete(".*", dispatch);
  http.Options(".*", dispatch);
  // Receives what a handler throws. That includes a control request with a malformed body, which
  // is therefore answered with 500 and the error text rather than 400.
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "internal error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    res.status = 500;
    res.set_content(json::write(Json{{"reason", "stand_in_internal_error"}, {"detail", what}}), "application/json");
  });
  impl_->installControlRoutes(*this);
}

// stop does not wait for run to return. A thread still inside run uses impl_, so it has to be
// joined before the object is destroyed.
StandinServer::~StandinServer() { stop(); }

// The path is given without a leading slash, as handle looks it up. Adding the same method and
// path again replaces the earlier handler.
void StandinServer::addRoute(const std::string& method, const std::string& path, Handler handler) {
  auto& table = path.rfind("_control/", 0) == 0 ? impl_->controlRoutes : impl_->routes;
  table[{method, path}] = std::move(handler);
}

// Port 0 lets the system pick a free port, and the return value tells which. The port is also kept
// because applyFault needs it to find a request's connection.
int StandinServer::bind(int port) {
  if (port == 0) {
    impl_->port = impl_->http.bind_to_any_port("127.0.0.1");
  } else if (impl_->http.bind_to_port("127.0.0.1", port)) {
    impl_->port = port;
  } else {
    impl_->port = -1;
  }
  if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  return impl_->port;
}

// Blocks until stop is called.
void StandinServer::run() { impl_->http.listen_after_bind(); }

void StandinServer::stop() {
  {
    // Waits are ended before the listener. The library joins its workers before listen_after_bind
    // returns, so a worker left in a hang would keep run from returning.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    ++impl_->generation;
  }
  impl_->wake.notify_all();
  impl_->http.stop();
}

int StandinServer::port() const { return impl_->port; }

std::optional<std::string> StandinServer::option(const std::string& name) const {
  auto it = impl_->options.find(name);
  if (it == impl_->options.end()) return std::nullopt;
  return it->second;
}

// An empty result means the headers are acceptable. A refusal counts as rejected, so it does not
// use up a scripted fault.
std::optional<StandinResponse> StandinServer::checkCommonHeaders(const StandinRequest& request) const {
  auto device = request.header("X-Device-ID");
  if (!device) return StandinResponse::badRequest("missing X-Device-ID");
  if (!shape::isUuid(*device)) return StandinResponse::badRequest("X-Device-ID is not a UUID");
  auto version = request.header("X-App-Version");
  if (!version || version->empty()) return StandinResponse::badRequest("missing X-App-Version");
  auto type = request.header("Content-Type");
  if (request.method == "POST") {
    // Compared as a whole, so "application/json; charset=utf-8" is refused too.
    if (!type || *type != "application/json") return StandinResponse::badRequest("POST needs Content-Type: application/json");
  } else if (type) {
    return StandinResponse::badRequest(request.method + " must not carry Content-Type");
  }
  return std::nullopt;
}

// A missing header, a malformed one and an unknown or revoked token all give the same empty
// result.
std::optional<StandinSession> StandinServer::authenticate(const StandinRequest& request) const {
  auto token = request.bearerToken();
  if (!token) return std::nullopt;
  return session(*token);
}

std::variant<Json, StandinResponse> StandinServer::parseJsonObject(const StandinRequest& request) {
  Json body;
  try {
    body = json::parse(request.body);
  } catch (const platform::JsonError& e) {
    return StandinResponse::badRequest(std::string("body is not JSON: ") + e.what());
  }
  // Valid JSON such as [] or 5 is refused as well, so callers can look up members without checking
  // the type.
  if (!body.is_object()) return StandinResponse::badRequest("body is not a JSON object");
  return body;
}

// Builds a JWT of the form header.payload.signature, signed with HMAC-SHA256, and records it as a
// session. The account is created as well if the email is new.
std::string StandinServer::issueToken(const std::string& email, const std::string& deviceId) {
  std::lock_guard lock(impl_->mutex);
  impl_->accountLocked(email);
  const std::string header = base64url(R"({"alg":"HS256","typ":"JWT"})");
  // The counter "n" keeps tokens distinct: two for the same email and device within one second
  // would otherwise be identical and share one session.
  const std::string payload = base64url(json::write(Json{{"deviceId", deviceId}, {"sub", email}, {"iat", nowUnixSeconds()}, {"n", impl_->nextSeq++}}));
  const std::string signingInput = header + "." + payload;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  HMAC(EVP_sha256(), impl_->hmacKey.data(), static_cast<int>(impl_->hmacKey.size()),
       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &macLength);
  const std::string token = signingInput + "." + base64url(std::string_view(reinterpret_cast<char*>(mac), macLength));
  impl_->sessions[token] = StandinSession{token, email, deviceId};
  return token;
}

std::optional<StandinSession> StandinServer::session(const std::string& token) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sessions.find(token);
  if (it == impl_->sessions.end()) return std::nullopt;
  return it->second;
}

// Works on a copy of the sessions so that `which` runs without the mutex and may call the server
// itself. A session issued while it runs is not considered, and one that has vanished meanwhile is
// simply not found.
void StandinServer::revokeTokens(const std::function<bool(const StandinSession&)>& which) {
  std::vector<StandinSession> all;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [t, s] : impl_->sessions) all.push_back(s);
  }
  std::vector<std::string> doomed;
  for (const auto& s : all) {
    if (which(s)) doomed.push_back(s.token);
  }
  std::lock_guard lock(impl_->mutex);
  for (const auto& t : doomed) impl_->sessions.erase(t);
}

bool StandinServer::hasAccount(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accounts.count(email) > 0;
}

void StandinServer::removeAccount(const std::string& email) {
  std::lock_guard lock(impl_->mutex);
  impl_->accounts.erase(email);
  // The sessions go in the same locked step, so no token outlives its account. The last sent code
  // is kept.
  for (auto it = impl_->sessions.begin(); it != impl_->sessions.end();) {
    it = it->second.email == email ? impl_->sessions.erase(it) : std::next(it);
  }
}

std::int64_t StandinServer::balance(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(email);
  // An unknown email reports what a new account would get, without creating one, so hasAccount
  // stays false.
  return it == impl_->accounts.end() ? impl_->startingBalance() : it->second.balance;
}

void StandinServer::setBalance(const std::string& email, std::int64_t balance) {
  std::lock_guard lock(impl_->mutex);
  // Overwrites the balance without a ledger entry, so the ledger need not add up to it afterwards.
  // addLedgerEntry changes both.
  impl_->accountLocked(email).balance = balance;
}

std::int64_t StandinServer::addLedgerEntry(const std::string& email, std::int64_t delta, const std::string& reason) {
  std::lock_guard lock(impl_->mutex);
  auto& account = impl_->accountLocked(email);
  account.balance += delta;
  account.ledger.push_back(LedgerEntry{"tx-" + std::to_string(++impl_->nextTx), delta, reason, nowUnixSeconds()});
  return account.balance;
}

bool StandinServer::trySpend(const std::string& email, std::int64_t amount) {
  std::lock_guard lock(impl_->mutex);
  auto& account = impl_->accountLocked(email);
  // Check and deduction share one lock, so parallel calls cannot overdraw. From 40, a spend of 30
  // leaves 10 and a second one of 30 returns false, changing neither balance nor ledger.
  if (account.balance < amount) return false;
  account.balance -= amount;
  account.ledger.push_back(LedgerEntry{"tx-" + std::to_string(++impl_->nextTx), -amount, "spend", nowUnixSeconds()});
  return true;
}

std::vector<LedgerEntry> StandinServer::ledger(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(email);
  return it == impl_->accounts.end() ? std::vector<LedgerEntry>{} : it->second.ledger;
}

void StandinServer::recordSentCode(const std::string& email, const std::string& code) {
  std::lock_guard lock(impl_->mutex);
  impl_->codes[email] = code;
}

std::optional<std::string> StandinServer::lastSentCode(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->codes.find(email);
  if (it == impl_->codes.end()) return std::nullopt;
  return it->second;
}

std::chrono::milliseconds StandinServer::latency(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->latency.find(path);
  return it == impl_->latency.end() ? std::chrono::milliseconds(0) : it->second;
}

std::string StandinServer::mode() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->mode;
}

// Hooks stay registered across resets and run in the order they were added, each time after the
// server's own state has been cleared.
void StandinServer::onReset(std::function<void()> hook) {
  std::lock_guard lock(impl_->mutex);
  impl_->resetHooks.push_back(std::move(hook));
}

// True when the full duration has passed, false when a reset or stop cut it short. No connection
// is watched, so a client that leaves does not end the wait.
bool StandinServer::waitInterruptibly(std::chrono::milliseconds duration) const {
  return impl_->waitUntil(std::chrono::steady_clock::now() + duration, -1);
}

// ---------------------------------------------------------------------------------------------

void StandinServer::Impl::handle(const httplib::Request& hreq, httplib::Response& hres) {
  StandinRequest req;
  req.method = hreq.method;
  req.path = hreq.path.empty() ? std::string() : hreq.path.substr(1);
  // Parsed from the raw target, so decoding happens once, in parseQuery.
  if (const auto q = hreq.target.find('?'); q != std::string::npos) req.query = parseQuery(hreq.target.substr(q + 1));
  for (const auto& [k, v] : hreq.headers) {
    // httplib adds these itself; they were not sent by the client.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    req.headers.emplace_back(k, v);
  }
  req.body = hreq.body;

  auto write = [&](const StandinResponse& r) {
    hres.status = r.status;
    for (const auto& [k, v] : r.headers) hres.set_header(k, v);
    if (!r.body.empty() || !r.contentType.empty()) hres.set_content(r.body, r.contentType);
  };

  // Control requests leave before the accounting below, so they do not show up in the log or
  // statistics and cannot be hit by a scripted fault.
  if (req.path.rfind("_control/", 0) == 0) {
    auto it = controlRoutes.find({req.method, req.path});
    if (it == controlRoutes.end()) {
      write(StandinResponse::badRequest("unknown control route " + req.method + " /" + req.path));
      return;
    }
    write(it->second(req));
    return;
  }

  std::int64_t seq;
  // The fault is claimed as the request is counted in flight, so a test that sees N requests in
  // flight knows each holds its fault, whatever a reset does next.
  std::optional<Fault> fault;
  std::uint64_t claimedIn = 0;
  {
    std::lock_guard lock(mutex);
    // Fault, generation, log record and counters are taken under one lock, so a reset falls either
    // before all of them or after all of them.
    fault = takeFaultLocked(req.path, req.body);
    claimedIn = generation;
    seq = nextSeq++;
    log.push_back(LogRecord{seq, req, elapsedMs(), std::nullopt, 0});
    auto& s = stats[req.path];
    ++s.count;
    // The increment comes first, so the request counts itself and the maximum is at least 1.
    s.maxInFlight = std::max(s.maxInFlight, ++s.inFlight);
    peakInFlight = std::max(peakInFlight, ++inFlight);
  }
  struct Done {
    Impl& impl;
    std::int64_t seq;
    std::string path;
    std::uint64_t countedIn;
    int status = 0;
    // Runs on each way out, exceptions included; in that case the logged status stays 0 although
    // the client gets a 500. For a dripped or truncated body it runs before the bytes are sent,
    // since the library calls the content provider after handle has returned.
    ~Done() {
      std::lock_guard lock(impl.mutex);
      // A reset since the request was counted cleared the path's statistics without it.
      if (impl.generation == countedIn) --impl.stats[path].inFlight;
      --impl.inFlight;
      // Searched from the back because the record is usually near the end. After a reset it is
      // gone and nothing is updated.
      for (auto it = impl.log.rbegin(); it != impl.log.rend(); ++it) {
        if (it->seq == seq) {
          it->answeredMs = impl.elapsedMs();
          it->status = status;
          break;
        }
      }
    }
  } done{*this, seq, req.path, claimedIn};

  auto route = routes.find({req.method, req.path});
  if (route == routes.end()) {
    // A scripted fault works without a route, so a path can be tested before a handler for it
    // exists.
    if (fault) {
      done.status = fault->hang || fault->drop || fault->raw ? 0 : fault->status;
      applyFault(*fault, claimedIn, hreq, hres);
      return;
    }
    const auto r = StandinResponse::badRequest("unknown endpoint " + req.method + " /" + req.path);
    done.status = r.status;
    write(r);
    return;
  }

  std::chrono::milliseconds extra{0};
  {
    std::lock_guard lock(mutex);
    if (auto it = latency.find(req.path); it != latency.end()) extra = it->second;
  }
  // The result is ignored: if a reset cuts the latency short, the request still goes on to its
  // handler.
  if (extra.count() > 0) waitUntil(std::chrono::steady_clock::now() + extra, -1);

  // The handler runs even when a fault is waiting, so its effects, such as a spend, remain
  // although the client sees the fault instead of the answer. It is called without the mutex
  // because it uses the locking public methods.
  const StandinResponse answer = route->second(req);
  if (fault && !answer.rejected) {
    done.status = fault->hang || fault->drop || fault->raw ? 0 : fault->status;
    applyFault(*fault, claimedIn, hreq, hres);
    return;
  }
  if (fault) {
    // A refused request leaves the fault for the next one (unless a reset cleared the scripts).
    std::lock_guard lock(mutex);
    if (generation == claimedIn) scripts[req.path].push_front(std::move(*fault));
  }
  done.status = answer.status;
  write(answer);
}

void StandinServer::Impl::applyFault(const Fault& fault, std::uint64_t since, const httplib::Request& hreq,
                                     httplib::Response& hres) {
  // May be -1 when the connection is not found; waits then cannot notice the client leaving, and
  // the steps that need the socket are skipped.
  const int fd = findConnectionFd(port, hreq.remote_port);
  if (fault.delayMs > 0) {
    if (!waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.delayMs), fd, since)) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);  // reset or stopping: end the exchange unanswered
      return;
    }
  }
  if (fault.hold) {
    const auto& name = *fault.hold;
    // No time limit: only the release, a reset, a stop or the client leaving ends it. The
    // predicate reads `released` with the mutex held, as waitUntil guarantees.
    if (!waitUntil(std::chrono::steady_clock::time_point::max(), fd, since, [&] { return released.contains(name); })) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
  if (fault.hang) {
    waitUntil(std::chrono::steady_clock::time_point::max(), fd, since);
    // Shut down rather than closed, because the library still owns the descriptor and closes it
    // itself.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return;
  }
  if (fault.drop) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return;
  }
  if (fault.raw) {
    if (fd >= 0) {
      (void)::send(fd, fault.raw->data(), fault.raw->size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_RDWR);
    }
    return;
  }
  hres.status = fault.status;
  for (const auto& [k, v] : fault.headers) hres.set_header(k, v);
  // Shared because the content providers run after this method has returned, when the fault in
  // handle no longer exists.
  auto body = std::make_shared<std::string>(fault.body);
  if (fault.dripMs > 0) {
    const auto interval = std::chrono::milliseconds(fault.dripMs);
    // Sent chunked, without a total length. Each byte, the first included, waits one interval, so
    // 3 bytes at 100 ms take about 300 ms. A reset, a stop or the client leaving breaks the
    // transfer off.
    hres.set_chunked_content_provider(fault.contentType, [this, body, interval, fd, since](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      if (!waitUntil(std::chrono::steady_clock::now() + interval, fd, since)) return false;
      return sink.write(body->data() + offset, 1);
    });
    return;
  }
  if (fault.truncateAt) {
    // A negative value counts as 0. With a 100-byte body and a cut at 30, the header announces
    // 100, 30 bytes are sent, and the next call at offset 30 fails. A cut at or beyond the body's
    // length sends all of it.
    const auto cut = static_cast<std::size_t>(std::max<std::int64_t>(0, *fault.truncateAt));
    hres.set_content_provider(body->size(), fault.contentType, [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
      if (offset >= cut) return false;  // closes the connection with the body incomplete
      return sink.write(body->data() + offset, std::min(length, cut - offset));
    });
    return;
  }
  hres.set_content(*body, fault.contentType);
}

void StandinServer::Impl::installControlRoutes(StandinServer& server) {
  auto ok = [] { return StandinResponse::json(200, Json::object()); };
  auto bodyOf = [](const StandinRequest& r) {
    // An empty body counts as {}, so a route without required members can be called with none.
    Json j = json::parse(r.body.empty() ? std::string("{}") : r.body);
    json::requireObject(j, "body");
    return j;
  };
  auto queryValue = [](const StandinRequest& r, const std::string& key) -> std::optional<std::string> {
    auto it = r.query.find(key);
    if (it == r.query.end()) return std::nullopt;
    return it->second;
  };

  server.addRoute("POST", "_control/reset", [this, ok](const StandinRequest&) {
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex);
      resetLocked();
      // Copied so that the hooks run after the mutex is released and can call the server's
      // methods. The answer is sent only once they have finished, so a test may rely on the reset
      // being complete.
      hooks = resetHooks;
    }
    for (const auto& hook : hooks) hook();
    return ok();
  });
  auto echo = [](const StandinRequest& r) { return StandinResponse::json(200, describe(r)); };
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.addRoute(method, "_control/echo", echo);
  server.addRoute("POST", "_control/script", [this, ok, bodyOf](const StandinRequest& r) {
    const Json j = bodyOf(r);
    const auto path = json::require<std::string>(j, "path");
    std::vector<Fault> faults;
    // All entries are parsed before the lock is taken and anything is queued, so one bad entry
    // leaves the script unchanged. New faults go behind those already waiting.
    for (const auto& f : json::require<Json>(j, "responses")) faults.push_back(parseFault(f));
    std::lock_guard lock(mutex);
    for (auto& f : faults) scripts[path].push_back(std::move(f));
    return ok();
  });
  server.addRoute("POST", "_control/release", [this, ok, bodyOf](const StandinRequest& r) {
    const auto name = json::require<std::string>(bodyOf(r), "name");
    std::lock_guard lock(mutex);
    released.insert(name);
    // Wakes held requests at once instead of at their next 20 ms check.
    wake.notify_all();
    return ok();
  });
  server.addRoute("GET", "_control/requests", [this, queryValue](const StandinRequest& r) {
    const auto only = queryValue(r, "path");
    Json out = Json::array();
    std::lock_guard lock(mutex);
    for (const auto& rec : log) {
      if (only && rec.request.path != *only) continue;
      Json e = describe(rec.request);
      e["seq"] = rec.seq;
      e["received_ms"] = rec.receivedMs;
      e["status"] = rec.status;
      // Text is added only when it is valid UTF-8, since writing the JSON would fail otherwise;
      // "body_b64" holds the exact bytes in either case.
      if (isValidUtf8(rec.request.body)) e["body"] = rec.request.body;
      if (rec.answeredMs) e["answered_ms"] = *rec.answeredMs;
      out.push_back(std::move(e));
    }
    return StandinResponse::json(200, Json{{"requests", out}});
  });
  server.addRoute("GET", "_control/stats", [this](const StandinRequest&) {
    std::lock_guard lock(mutex);
    Json paths = Json::object();
    for (const auto& [p, s] : stats) paths[p] = Json{{"count", s.count}, {"max_in_flight", s.maxInFlight}, {"in_flight", s.inFlight}};
    return StandinResponse::json(200, Json{{"paths", paths}, {"peak_in_flight", peakInFlight}, {"in_flight", inFlight}});
  });
  server.addRoute("POST", "_control/session", [&server, bodyOf](const StandinRequest& r) {
    const Json j = bodyOf(r);
    // Gives a test a working session without going through a login, creating the account if
    // needed.
    const auto token = server.issueToken(json::require<std::string>(j, "email"), json::require<std::string>(j, "deviceId"));
    return StandinResponse::json(200, Json{{"token", token}});
  });
  server.addRoute("POST", "_control/revoke", [&server, ok, bodyOf](const StandinRequest& r) {
    const auto token = json::require<std::string>(bodyOf(r), "token");
    // An unknown token matches no session, and the answer is still 200.
    server.revokeTokens([&](const StandinSession& s) { return s.token == token; });
    return ok();
  });
  server.addRoute("POST", "_control/balance", [&server, ok, bodyOf](const StandinRequest& r) {
    const Json j = bodyOf(r);
    server.setBalance(json::require<std::string>(j, "email"), json::require<std::int64_t>(j, "balance"));
    return ok();
  });
  server.addRoute("GET", "_control/balance", [&server, queryValue](const StandinRequest& r) {
    const auto email = queryValue(r, "email");
    if (!email) return StandinResponse::badRequest("email query item missing");
    return StandinResponse::json(200, Json{{"balance", server.balance(*email)}});
  });
  server.addRoute("GET", "_control/last-code", [&server, queryValue](const StandinRequest& r) {
    const auto email = queryValue(r, "email");
    if (!email) return StandinResponse::badRequest("email query item missing");
    const auto code = server.lastSentCode(*email);
    if (!code) return StandinResponse::json(404, Json{{"reason", "no code sent to that address"}});
    return StandinResponse::json(200, Json{{"code", *code}});
  });
  server.addRoute("POST", "_control/latency", [this, ok, bodyOf](const StandinRequest& r) {
    const Json j = bodyOf(r);
    std::lock_guard lock(mutex);
    // Replaces any earlier value for the path; 0 turns the latency off. It applies only to paths
    // that have a route, since handle answers unknown endpoints before looking at it.
    latency[json::require<std::string>(j, "path")] = std::chrono::milliseconds(json::require<std::int64_t>(j, "ms"));
    return ok();
  });
  server.addRoute("POST", "_control/mode", [this, ok, bodyOf](const StandinRequest& r) {
    const Json j = bodyOf(r);
    std::lock_guard lock(mutex);
    // Stored as given, without a check against known names. It lasts until the next reset, which
    // restores the default.
    mode = json::require<std::string>(j, "mode");
    return ok();
  });
}

// ---------------------------------------------------------------------------------------------

bool registerRouteSet(const char* name, RouteSetInstaller install) {
  // The constant result lets a source file register its routes by initialising a static variable.
  // Nothing is installed until installRouteSets runs.
  routeSets().emplace_back(name, install);
  return true;
}

void installRouteSets(StandinServer& server) {
  // Installs in registration order, so if two sets define the same method and path, the later one
  // wins. Call it before run, because the route tables are read without a lock.
  for (const auto& [name, install] : routeSets()) install(server);
}

}  // namespace kelvara::standin
