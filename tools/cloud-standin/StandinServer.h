#pragma once
// The local cloud stand-in: one HTTP server on 127.0.0.1 that speaks the wire protocol of the
// language-model service and of the account service, for tests and the offline demo. It is
// never linked into the application.
//
// Structure. StandinServer owns the listening socket, the state shared by both services
// (sessions/tokens, accounts with their credit balance and ledger, sign-in codes), the request
// log, the in-flight statistics and the scripted faults. Each service registers its routes from
// its own file through KELVARA_STANDIN_ROUTES (LanguageModelRoutes.cpp, AccountRoutes.cpp).
//
// Dispatch of every request that is not under "/_control/":
//   1. logged (method, path, query, headers, body) and counted as in flight;
//   2. unknown method + path → 400 stand_in_bad_request (unless a fault is scripted for the
//      path: then the fault answers, which lets transport tests use paths of their own);
//   3. the route's handler runs — it validates headers, token and body itself with the helpers
//      below and answers deterministically from the request alone (plus the shared state);
//   4. when a fault is scripted for the path (POST /_control/script), the first one replaces the
//      handler's answer: {"status", "headers":{…}, "body" | "body_b64", "content_type",
//      "pad_bytes" (blanks appended), "delay_ms", "hang":true (until the client goes away, a
//      reset or shutdown), "hold":"name" (answered once POST /_control/release {"name"} came,
//      before or after; a reset, shutdown or the client leaving ends it unanswered),
//      "drop":true (close unanswered), "drip_ms" (the body one byte at a time),
//      "truncate_at" (close after that many body bytes), "raw" (these bytes, not HTTP, then close),
//      "when_body_contains" (this fault waits for a request whose body holds that text; the
//      first fault in the queue that applies is taken, so requests sent side by side can be
//      aimed at)} (the handler still ran, so validation still applies: a scripted fault
//      never hides a malformed request, which is answered 400 as usual).
// Control routes ("_control/…") skip logging, validation and faults. "/_control/echo" (any
// method) answers the request as received: {"method","path","query","headers","body_b64"}.
//
// Threading: handlers run on the server's worker threads, many at once. Every public member
// function is thread-safe; handlers must not block except through waitInterruptibly().

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Json/Json.h"

namespace kelvara::standin {

using platform::Json;

/// One received request. `path` has no leading "/" ("v1/scan", "_control/reset").
struct StandinRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> query;  ///< the URL's query items, percent-decoded
  std::vector<std::pair<std::string, std::string>> headers;  ///< as received (order not kept)
  std::string body;

  /// First header of that name, any letter case.
  std::optional<std::string> header(std::string_view name) const;
  /// The Bearer token of "Authorization", if the header has that form.
  std::optional<std::string> bearerToken() const;
};

struct StandinResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/json";
  /// Set by badRequest()/unauthorized(): the request itself was refused, so no scripted fault
  /// is consumed for it.
  bool rejected = false;

  static StandinResponse json(int status, const Json& body);
  /// 400 {"reason":"stand_in_bad_request","detail":detail}: the client sent something malformed.
  static StandinResponse badRequest(const std::string& detail);
  /// 401 with an empty body: missing, unknown or revoked token.
  static StandinResponse unauthorized();
};

/// A signed-in device's session.
struct StandinSession {
  std::string token;
  std::string email;
  std::string deviceId;
};

/// One credit movement of an account, newest last in storage.
struct LedgerEntry {
  std::string id;         ///< "tx-<n>"
  std::int64_t delta;     ///< positive for purchase/refund, negative for spend
  std::string reason;     ///< "purchase", "spend" or "refund"
  std::int64_t createdAt;  ///< Unix seconds
};

class StandinServer {
 public:
  using Handler = std::function<StandinResponse(const StandinRequest&)>;

  /// options: the command line's "--name value" pairs (without the dashes).
  explicit StandinServer(std::map<std::string, std::string> options);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  /// Registers an exact method + path ("POST", "v1/scan"). Before start() only.
  void addRoute(const std::string& method, const std::string& path, Handler handler);

  /// Binds 127.0.0.1 on the given port (0 = any free port) and returns the port.
  int bind(int port);
  /// Serves until stop() (blocking).
  void run();
  void stop();
  int port() const;

  /// A command-line option ("--balance 40" → option("balance") == "40").
  std::optional<std::string> option(const std::string& name) const;

  // --- Validation helpers for handlers --------------------------------------------------------

  /// The headers every request of both services carries: "X-Device-ID" (a UUID) and
  /// "X-App-Version"; on POST "Content-Type: application/json"; on GET/DELETE no Content-Type.
  /// Returns the 400 to answer, or nothing when they are fine.
  std::optional<StandinResponse> checkCommonHeaders(const StandinRequest& request) const;
  /// The session of the request's Bearer token, or nothing (answer unauthorized()).
  std::optional<StandinSession> authenticate(const StandinRequest& request) const;
  /// The body parsed as a JSON object, or the 400 to answer.
  static std::variant<Json, StandinResponse> parseJsonObject(const StandinRequest& request);

  // --- Sessions, accounts and credits --------------------------------------------------------

  /// Makes (or finds) the account and mints a new token for it:
  /// b64url({"alg":"HS256","typ":"JWT"}).b64url({"deviceId","sub","iat"}).b64url(HMAC).
  std::string issueToken(const std::string& email, const std::string& deviceId);
  std::optional<StandinSession> session(const std::string& token) const;
  /// Revokes every token for which `which` is true.
  void revokeTokens(const std::function<bool(const StandinSession&)>& which);
  bool hasAccount(const std::string& email) const;
  /// Removes the account, its ledger and all its tokens.
  void removeAccount(const std::string& email);
  /// The account's balance (the starting balance, "--balance", default 40, for a new one).
  std::int64_t balance(const std::string& email) const;
  void setBalance(const std::string& email, std::int64_t balance);
  /// Adds a ledger entry and moves the balance by delta. Returns the new balance.
  std::int64_t addLedgerEntry(const std::string& email, std::int64_t delta, const std::string& reason);
  /// Charges `amount` when the balance covers it (then true); otherwise leaves it unchanged.
  bool trySpend(const std::string& email, std::int64_t amount);
  std::vector<LedgerEntry> ledger(const std::string& email) const;

  // --- Sign-in codes ---------------------------------------------------------------------------

  /// Records the code "sent" to an address; tests read it at GET /_control/last-code?email=.
  void recordSentCode(const std::string& email, const std::string& code);
  std::optional<std::string> lastSentCode(const std::string& email) const;

  // --- Per-path knobs set through the control interface ----------------------------------------

  /// Extra latency before the handler answers a path (POST /_control/latency).
  std::chrono::milliseconds latency(const std::string& path) const;
  /// The behaviour mode ("--mode", POST /_control/mode); "deterministic" by default.
  std::string mode() const;

  /// Runs `hook` (with no lock held) whenever POST /_control/reset clears the shared state, so a
  /// route set can clear its own.
  void onReset(std::function<void()> hook);

  /// Waits up to `duration`; returns false early when the server is reset or stopping.
  bool waitInterruptibly(std::chrono::milliseconds duration) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// Route sets install themselves into every server before it binds.
using RouteSetInstaller = void (*)(StandinServer&);
bool registerRouteSet(const char* name, RouteSetInstaller install);
void installRouteSets(StandinServer& server);

}  // namespace kelvara::standin

#define KELVARA_STANDIN_CONCAT2(a, b) a##b
#define KELVARA_STANDIN_CONCAT(a, b) KELVARA_STANDIN_CONCAT2(a, b)
/// KELVARA_STANDIN_ROUTES("account", installAccountRoutes);  (at namespace scope, once per file)
#define KELVARA_STANDIN_ROUTES(name, fn) \
  static const bool KELVARA_STANDIN_CONCAT(kStandinRoutes, __LINE__) = ::kelvara::standin::registerRouteSet(name, fn)
