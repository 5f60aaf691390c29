// The account service's endpoints: e-mail sign-in by code, the account snapshot, devices, sign
// out everywhere, account deletion, credit transactions, prices and checkout sessions.
//
// Requests are checked strictly (method and path, the common headers, the Bearer token where
// one is due and its absence where none may be sent, no query but the transactions "limit",
// exact body keys and types); a violation is answered 400 stand_in_bad_request with the detail.
// The accounts, balances, ledgers and sessions are the server's shared state, so credits the
// language-model side spends show here.
//
// Sign-in codes are fixed: "--code" (default "123456"). The code "sent" is recorded for
// GET /_control/last-code?email= and printed on stderr for the offline demo.
// Devices: an account keeps at most "--max-devices" (default 3); verifying from one more is
// answered 403 {"error":"device_limit"}. Any account request of a session registers its device.
//
// Extra control routes:
//   POST /_control/complete-checkout {"id"}   credits the session's pack as a purchase
//   GET  /_control/checkouts                  the checkout sessions opened so far

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tools/cloud-standin/StandinServer.h"
#include "tools/cloud-standin/Validation.h"

namespace kelvara::standin {
namespace {

namespace json = platform::json;
using namespace shape;

// Requires exactly one '@' with at least one character on either side and no space, tab or line
// break: "a@b" passes, while "@b", "a@" and "a@b@c" do not. The domain is not looked at.
bool isPlausibleAddress(const std::string& email) {
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         email.find_first_of(" \t\r\n") == std::string::npos;
}

// Whole seconds since the epoch, so two events within one second get equal times.
std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The listed and the granted credits are kept apart so that the price list can leave an amount out
// while a purchase still knows what to add.
struct Pack {
  const char* product;
  std::optional<std::int64_t> listedCredits;  // what the price list says (absent: omitted)
  std::int64_t credits;                        // what a purchase adds
  std::int64_t unitAmount;
};
// CREDIT_PACK_1500 leaves "credits" out, as the service may.
constexpr Pack kPacks[] = {
    {"CREDIT_PACK_100", 100, 100, 999},
    {"CREDIT_PACK_400", 400, 400, 2999},
    {"CREDIT_PACK_1500", std::nullopt, 1500, 8999},
};

// Compares by content and returns a pointer into the constant table, so it stays valid for the
// life of the process. completeCheckout dereferences the result without a test, so the product
// names that the checkout route's shape accepts must all be in kPacks.
const Pack* findPack(const std::string& product) {
  for (const auto& p : kPacks) {
    if (product == p.product) return &p;
  }
  return nullptr;
}

// One device of an account. firstSeen is set once on registration, and lastSeen moves with each
// authenticated request from that device.
struct Device {
  std::string deviceId;
  std::int64_t firstSeen;
  std::int64_t lastSeen;
};

// A session is opened by checkout() and moves from open to completed once. It never goes back.
struct Checkout {
  std::string id;
  std::string email;
  std::string product;
  bool completed = false;
};

// With none, the Authorization header must be absent; sending one is an error rather than being
// ignored.
enum class Auth { none, bearer };

class AccountRoutes {
 public:
  // Registers the routes with handlers that capture this, so the object must stay at its address
  // for as long as the server can call them.
  explicit AccountRoutes(StandinServer& server) : server_(server) {
    // Clears only what this class holds. The counter goes back too, so the first checkout after a
    // reset is "cs-1" again.
    server.onReset([this] {
      std::lock_guard lock(mutex_);
      devices_.clear();
      checkouts_.clear();
      nextCheckout_ = 0;
    });
    // Builds a body shape in which each listed key is a required string.
    const auto strings = [](std::vector<std::string> keys) {
      std::vector<Field> fields;
      for (auto& k : keys) fields.push_back(required(std::move(k), string()));
      return object(std::move(fields));
    };
    add("POST", "v1/auth/request-code", Auth::none, strings({"email"}), [this](const Ctx& c) { return requestCode(c); });
    add("POST", "v1/auth/verify", Auth::none, strings({"email", "code", "deviceId", "appVersion"}),
        [this](const Ctx& c) { return verify(c); });
    add("GET", "v1/account", Auth::bearer, std::nullopt, [this](const Ctx& c) {
      return StandinResponse::json(200, Json{{"balance", server_.balance(c.session->email)}});
    });
    add("GET", "v1/account/devices", Auth::bearer, std::nullopt, [this](const Ctx& c) { return devices(c); });
    add("POST", "v1/account/devices/remove", Auth::bearer, strings({"deviceId"}), [this](const Ctx& c) { return removeDevice(c); });
    add("POST", "v1/account/signout-all", Auth::bearer, object({}), [this](const Ctx& c) { return signOutAll(c); });
    add("DELETE", "v1/account", Auth::bearer, std::nullopt, [this](const Ctx& c) { return deleteAccount(c); });
    add("GET", "v1/account/transactions", Auth::bearer, std::nullopt, [this](const Ctx& c) { return transactions(c); });
    add("GET", "v1/pricing", Auth::bearer, std::nullopt, [](const Ctx&) { return pricing(); });
    // The shape already turns an unknown product away, so checkout() can store the name as it
    // stands.
    add("POST", "v1/checkout/session", Auth::bearer, object({required("product", oneOf({"CREDIT_PACK_100", "CREDIT_PACK_400", "CREDIT_PACK_1500"}))}),
        [this](const Ctx& c) { return checkout(c); });

    // The control routes go straight to the server and not through add(), so this class asks them
    // for neither the common headers nor a Bearer token.
    server.addRoute("POST", "_control/complete-checkout", [this](const StandinRequest& r) { return completeCheckout(r); });
    server.addRoute("GET", "_control/checkouts", [this](const StandinRequest&) {
      std::lock_guard lock(mutex_);
      Json out = Json::array();
      for (const auto& c : checkouts_)
        out.push_back(Json{{"id", c.id}, {"email", c.email}, {"product", c.product}, {"completed", c.completed}});
      return StandinResponse::json(200, Json{{"checkouts", out}});
    });
  }

 private:
  // Holds references to locals of the handler made in add(), so an answer must not keep them after
  // it returns. The session is set only on bearer routes.
  struct Ctx {
    const StandinRequest& request;
    const std::optional<StandinSession>& session;
    const Json& body;  // null for requests without a body
  };
  using Answer = std::function<StandinResponse(const Ctx&)>;

  // Wraps an answer in the shared checks: headers, query, sign-in, device, then body. The first
  // violation decides the response, and the answers rely on these checks when they dereference the
  // session or read body keys without testing them.
  void add(const std::string& method, const std::string& path, Auth auth, std::optional<Shape> bodyShape, Answer answer) {
    server_.addRoute(method, path, [this, path, auth, bodyShape = std::move(bodyShape), answer = std::move(answer)](const StandinRequest& r) {
      if (auto bad = server_.checkCommonHeaders(r)) return *bad;
      // The limit is mandatory here: a request with no query is refused as well as one with other
      // items. transactions() depends on this when it looks the item up.
      if (path == "v1/account/transactions") {
        if (r.query.size() != 1 || r.query.count("limit") != 1) return StandinResponse::badRequest("the only query item must be \"limit\"");
      } else if (!r.query.empty()) {
        return StandinResponse::badRequest(path + " takes no query");
      }
      std::optional<StandinSession> session;
      if (auth == Auth::none) {
        if (r.header("Authorization")) return StandinResponse::badRequest(path + " must not carry Authorization");
      } else {
        session = server_.authenticate(r);
        if (!session) return StandinResponse::unauthorized();
        // Presence is tested first, so the header is dereferenced only when it was sent.
        if (const auto device = r.header("X-Device-ID"); !device || !sameUuid(*device, session->deviceId))
          return StandinResponse::badRequest("X-Device-ID is not the device the session was issued to");
        // This runs before the body is checked, so a request refused for its body still registers
        // or refreshes the device.
        seen(*session);
      }
      Json body;
      if (bodyShape) {
        auto parsed = StandinServer::parseJsonObject(r);
        if (auto* bad = std::get_if<StandinResponse>(&parsed)) return *bad;
        body = std::get<Json>(parsed);
        if (auto violation = check(body, *bodyShape)) return StandinResponse::badRequest(*violation);
      } else if (!r.body.empty()) {
        return StandinResponse::badRequest(r.method + " " + path + " takes no body");
      }
      return answer(Ctx{r, session, body});
    });
  }

  // Compares without regard to ASCII case and does not check the format. The casts matter because
  // std::tolower is undefined for negative char values.
  static bool sameUuid(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
  }

  // Registers (or refreshes) the session's device under its account.
  void seen(const StandinSession& session) {
    // An account without a list gets an empty one from operator[], so its first request needs no
    // special case.
    std::lock_guard lock(mutex_);
    auto& list = devices_[session.email];
    auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return sameUuid(d.deviceId, session.deviceId); });
    if (it == list.end()) {
      list.push_back(Device{session.deviceId, now(), now()});
    } else {
      it->lastSeen = now();
    }
  }

  // Read again on each call. std::stoll throws if the option's text does not begin with a number.
  std::int64_t maxDevices() const {
    const auto v = server_.option("max-devices");
    return v ? std::stoll(*v) : 3;
  }

  // Recording the code also replaces a used one, so asking again makes sign-in possible again
  // after verify() has blanked it.
  StandinResponse requestCode(const Ctx& c) {
    const auto email = c.body.at("email").get<std::string>();
    if (!isPlausibleAddress(email))
      return StandinResponse::json(400, Json{{"error", "invalid_email"}, {"reason", "That doesn't look like an e-mail address"}});
    const std::string code = server_.option("code").value_or("123456");
    server_.recordSentCode(email, code);
    std::fprintf(stderr, "kelvara-cloud-standin: sign-in code %s sent to %s\n", code.c_str(), email.c_str());
    return StandinResponse::json(200, Json{{"sent", true}});
  }

  // Checks the device and version fields against the headers, then the code, then the device
  // limit. Only when all of them pass is the code used up and a token issued.
  StandinResponse verify(const Ctx& c) {
    const auto email = c.body.at("email").get<std::string>();
    const auto code = c.body.at("code").get<std::string>();
    const auto deviceId = c.body.at("deviceId").get<std::string>();
    if (!isUuid(deviceId)) return StandinResponse::badRequest("deviceId is not a UUID");
    // The header is dereferenced without a test, so checkCommonHeaders() in add() must already
    // have refused a request that lacks it. The same goes for X-App-Version below.
    if (!sameUuid(deviceId, *c.request.header("X-Device-ID")))
      return StandinResponse::badRequest("deviceId differs from X-Device-ID");
    if (c.body.at("appVersion").get<std::string>() != *c.request.header("X-App-Version"))
      return StandinResponse::badRequest("appVersion differs from X-App-Version");

    const auto sent = server_.lastSentCode(email);
    // A blank recorded code means it was already used. Testing for that separately stops a request
    // with an empty code from matching it.
    if (!sent || sent->empty() || *sent != code)
      return StandinResponse::json(401, Json{{"error", "invalid_code"}, {"reason", "The code is incorrect"}});
    {
      std::lock_guard lock(mutex_);
      auto& list = devices_[email];
      const bool known = std::any_of(list.begin(), list.end(), [&](const Device& d) { return sameUuid(d.deviceId, deviceId); });
      // The limit applies only to devices not yet listed. With the default of 3 and three devices
      // listed, a fourth gets 403 while any of the three can sign in again. This return comes
      // before the code is blanked, so the same code still works once a device has been removed.
      if (!known && static_cast<std::int64_t>(list.size()) >= maxDevices())
        return StandinResponse::json(403, Json{{"error", "device_limit"}, {"reason", "This account is signed in on too many devices"}});
      if (!known) list.push_back(Device{deviceId, now(), now()});
    }
    // A code signs in once.
    server_.recordSentCode(email, "");
    const std::string token = server_.issueToken(email, deviceId);
    return StandinResponse::json(200, Json{{"token", token}, {"snapshot", Json{{"balance", server_.balance(email)}}}});
  }

  // The caller's own device is in the list with a fresh lastSeen, because add() calls seen()
  // before this runs.
  StandinResponse devices(const Ctx& c) {
    const std::string current = *c.request.header("X-Device-ID");
    Json list = Json::array();
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_[c.session->email]) {
      list.push_back(Json{{"deviceId", d.deviceId}, {"firstSeen", d.firstSeen}, {"lastSeen", d.lastSeen},
                          {"isCurrent", sameUuid(d.deviceId, current)}});
    }
    return StandinResponse::json(200, Json{{"devices", list}, {"max", maxDevices()}});
  }

  StandinResponse removeDevice(const Ctx& c) {
    const auto deviceId = c.body.at("deviceId").get<std::string>();
    const std::string email = c.session->email;
    {
      std::lock_guard lock(mutex_);
      auto& list = devices_[email];
      const auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return sameUuid(d.deviceId, deviceId); });
      if (it == list.end()) return StandinResponse::json(404, Json{{"error", "device_not_found"}});
      list.erase(it);
    }
    // Erasing the entry alone would not last: with a live token, the device's next request would
    // make seen() list it again. A caller may name its own device and so lose its own token.
    server_.revokeTokens([&](const StandinSession& s) { return s.email == email && sameUuid(s.deviceId, deviceId); });
    return StandinResponse::json(200, Json::object());
  }

  StandinResponse signOutAll(const Ctx& c) {
    // The parsed value no longer shows white space, so only the raw text can tell {} from { }.
    if (c.request.body != "{}") return StandinResponse::badRequest("body must be the two bytes {}");
    const std::string email = c.session->email;
    {
      std::lock_guard lock(mutex_);
      devices_.erase(email);
    }
    // Tokens of every device go, including the one that made this request, so the caller has to
    // sign in again.
    server_.revokeTokens([&](const StandinSession& s) { return s.email == email; });
    return StandinResponse::json(200, Json::object());
  }

  StandinResponse deleteAccount(const Ctx& c) {
    const std::string email = c.session->email;
    {
      std::lock_guard lock(mutex_);
      devices_.erase(email);
      // Without this, a checkout left open could still be completed and would credit the deleted
      // account. Now completing it answers 404.
      std::erase_if(checkouts_, [&](const Checkout& k) { return k.email == email; });
    }
    server_.removeAccount(email);
    return StandinResponse::json(200, Json::object());
  }

  StandinResponse transactions(const Ctx& c) {
    // At most 18 digits always fit in 64 bits, so std::stoll below cannot overflow. The minus sign
    // is allowed so that "-1" is reported as invalid_limit and not as a malformed request.
    static const std::regex decimal(R"(^-?[0-9]{1,18}$)");
    const std::string text = c.request.query.find("limit")->second;
    if (!std::regex_match(text, decimal)) return StandinResponse::badRequest("limit is not a decimal integer");
    const auto limit = std::stoll(text);
    if (limit < 1 || limit > 500) return StandinResponse::json(400, Json{{"error", "invalid_limit"}});
    // This is a local copy, so reversing and cutting it leaves the server's ledger as it was.
    auto ledger = server_.ledger(c.session->email);
    std::reverse(ledger.begin(), ledger.end());  // newest first
    // Cutting after the reversal drops the oldest entries: five entries with a limit of 2 leave
    // the two newest.
    if (static_cast<std::int64_t>(ledger.size()) > limit) ledger.resize(static_cast<std::size_t>(limit));
    Json list = Json::array();
    for (const auto& e : ledger)
      list.push_back(Json{{"id", e.id}, {"delta", e.delta}, {"reason", e.reason}, {"createdAt", e.createdAt}});
    return StandinResponse::json(200, Json{{"transactions", list}});
  }

  static StandinResponse pricing() {
    Json products = Json::array();
    for (const auto& p : kPacks) {
      Json entry{{"product", p.product}, {"unit_amount", p.unitAmount}, {"currency", "usd"}};
      // A pack without a listed amount has no "credits" key at all, rather than a null one.
      if (p.listedCredits) entry["credits"] = *p.listedCredits;
      products.push_back(std::move(entry));
    }
    return StandinResponse::json(200, Json{{"products", products}});
  }

  StandinResponse checkout(const Ctx& c) {
    std::lock_guard lock(mutex_);
    Checkout k{"cs-" + std::to_string(++nextCheckout_), c.session->email, c.body.at("product").get<std::string>()};
    // Built before k is moved into the list, because its id is read here.
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/checkout/" + k.id;
    checkouts_.push_back(std::move(k));
    return StandinResponse::json(200, Json{{"url", url}});
  }

  // Finds the session and marks it completed under the lock, then credits the account through the
  // server.
  StandinResponse completeCheckout(const StandinRequest& r) {
    std::string id;
    try {
      id = json::require<std::string>(json::parse(r.body), "id");
    } catch (const platform::JsonError& e) {
      return StandinResponse::badRequest(e.what());
    }
    std::string email;
    const Pack* pack = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(checkouts_.begin(), checkouts_.end(), [&](const Checkout& k) { return k.id == id; });
      if (it == checkouts_.end()) return StandinResponse::json(404, Json{{"error", "no such checkout session"}});
      if (it->completed) return StandinResponse::json(409, Json{{"error", "checkout already completed"}});
      // Set under the same lock as the test above, so of two simultaneous requests one credits the
      // pack and the other gets 409.
      it->completed = true;
      // Copied out because the iterator must not be used after unlocking: another request may grow
      // or clear the vector.
      email = it->email;
      pack = findPack(it->product);
    }
    // Uses the granted credits and not the listed ones, so CREDIT_PACK_1500 adds 1500 although its
    // price entry names no amount.
    const auto balance = server_.addLedgerEntry(email, pack->credits, "purchase");
    return StandinResponse::json(200, Json{{"balance", balance}});
  }

  StandinServer& server_;
  // Guards devices_, checkouts_ and nextCheckout_, since handlers may run at the same time.
  std::mutex mutex_;
  std::map<std::string, std::vector<Device>> devices_;  // by e-mail, in order of first sign-in
  std::vector<Checkout> checkouts_;
  std::int64_t nextCheckout_ = 0;
};

void install(StandinServer& server) {
  // Lives as long as the process: the routes keep a pointer to it.
  static std::vector<std::unique_ptr<AccountRoutes>> instances;
  // Holding pointers keeps each object at its address when the vector grows, which the captured
  // this needs.
  instances.push_back(std::make_unique<AccountRoutes>(server));
}

}  // namespace

KELVARA_STANDIN_ROUTES("account", install);

}  // namespace kelvara::standin
