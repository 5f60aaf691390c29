/*
 * Turns each account operation into one HTTP exchange and a typed result. A call builds its URL
 * with endpoint() and its body, if it has members, with encodeBody(), sends through
 * performChecked() and performRequest(), and hands a reply it needs to decodeResponse(); verify()
 * skips performChecked() to judge the status itself. Encoding, transport, status and decoding
 * failures become AccountServiceError on the way. The client's own members are const, and the
 * session token lives in DeviceRegistration: verify() writes it and authenticated requests read
 * it, so a sign-in must have stored one first.
 */
#include "MLEngine/Account/AccountServiceClient.h"

#include <exception>
#include <map>
#include <utility>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/internal/Utf8.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Http/Http.h"
#include "Platform/Json/Json.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

using platform::Json;

// Small request bodies: a compact JSON object of strings.
std::string encodeBody(const std::map<std::string, std::string>& members) {
  try {
    return platform::json::write(platform::json::from(members));
  } catch (const platform::JsonError&) {
    // Only text that is not UTF-8 cannot be encoded; nothing has been sent.
    throw AccountServiceError::network("the request could not be encoded");
  }
}

// Malformed JSON and a member that T::fromJson rejects end in the same decoding error, prefixed
// with the context, as in "pricing: " followed by the parser's text.
template <class T>
T decodeResponse(const std::string& body, const char* context) {
  try {
    return T::fromJson(platform::json::parse(body));
  } catch (const platform::JsonError& e) {
    throw AccountServiceError::decoding(std::string(context) + ": " + e.localizedDescription());
  }
}

// Both members are required before verify() acts on either, so a reply with a token but a bad
// snapshot stores nothing.
struct VerifyResponse {
  std::string token;
  AccountSnapshot snapshot;
  static VerifyResponse fromJson(const Json& j) {
    return {platform::json::require<std::string>(j, "token"), platform::json::require<AccountSnapshot>(j, "snapshot")};
  }
};

// A reply without an integer "max" fails devices() even when its list is good.
struct DevicesResponse {
  std::vector<AccountDevice> devices;
  static DevicesResponse fromJson(const Json& j) {
    auto devices = platform::json::require<std::vector<AccountDevice>>(j, "devices");
    (void)platform::json::require<std::int64_t>(j, "max");  // required, although only the list is passed on
    return {std::move(devices)};
  }
};

struct TransactionsResponse {
  std::vector<CreditTransaction> transactions;
  static TransactionsResponse fromJson(const Json& j) {
    return {platform::json::require<std::vector<CreditTransaction>>(j, "transactions")};
  }
};

struct CheckoutResponse {
  std::string url;
  static CheckoutResponse fromJson(const Json& j) { return {platform::json::require<std::string>(j, "url")}; }
};

// The reason of a 401 from verify; absent when the body is not such an object.
std::optional<std::string> invalidCodeReason(const std::string& body) {
  try {
    const Json j = platform::json::parse(body);
    (void)platform::json::optional<std::string>(j, "error");
    return platform::json::optional<std::string>(j, "reason");
  } catch (const platform::JsonError&) {
    // The caller is already handling a 401; letting this escape would give it a JsonError in place
    // of invalidCode.
    return std::nullopt;
  }
}

// The result ends up in the error's display text, so a body that is not UTF-8 is replaced, for
// example by "HTTP 502".
std::string statusMessage(const AccountServiceClient::RawResponse& response) {
  if (wire::isValidUtf8(response.body)) return response.body;
  return "HTTP " + std::to_string(response.status);
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

// The query and fragment are cut off before the base URL test, so a page ending in "/pay?id=1" is
// judged as "/pay". With neither present, find_first_of gives npos and substr keeps the whole URL.
bool isLoopbackHTTP(std::string_view url) {
  const auto parts = cloud::parseURL(url);
  return parts && parts->scheme == "http" && cloud::isAcceptableBaseURL(url.substr(0, url.find_first_of("?#")));
}

// Whether the service's checkout URL may be opened in the user's browser.
bool isAcceptableCheckoutURL(const std::string& url, const std::string& baseURL) {
  const auto parts = cloud::parseURL(url);
  // These tests come before the scheme is looked at, so they bind https URLs as well.
  if (!parts || parts->host.empty() || parts->hasUserInfo) return false;
  if (parts->scheme == "https") return true;
  // Plain http needs loopback on both sides: a client whose base URL is https never passes on an
  // http page, not even a loopback one.
  return isLoopbackHTTP(url) && isLoopbackHTTP(baseURL);
}

}  // namespace

AccountServiceClient::AccountServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration)
    : AccountServiceClient(std::move(baseURL), std::move(deviceRegistration), Timing{}) {}

// The registration must not be null, because performRequest() dereferences it for every request.
AccountServiceClient::AccountServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration,
                                           Timing timing)
    : baseURL_(std::move(baseURL)), deviceRegistration_(std::move(deviceRegistration)), timing_(timing) {}

std::string AccountServiceClient::endpoint(const char* path) const { return cloud::appendingPath(baseURL_, path); }

// Sends one request and returns the reply whatever its status; judging the status is left to
// performChecked() and verify(). Exceptions of the transport are translated here, so callers need
// to handle only AccountServiceError from it.
AccountServiceClient::RawResponse AccountServiceClient::performRequest(const std::string& method, const std::string& url,
                                                                       const std::optional<std::string>& body,
                                                                       bool authenticated,
                                                                       std::chrono::milliseconds timeout) {
  platform::http::Request request;
  request.method = method;
  request.url = url;
  request.requestTimeout = timeout;
  // Half as much again in whole milliseconds: 8000 gives 12000 and 10000 gives 15000.
  request.resourceTimeout = timeout + timeout / 2;
  request.maxResponseBytes = timing_.maxResponseBytes;
  if (body) {
    request.body = *body;
    request.headers.add("Content-Type", "application/json");
  }
  request.headers.add("X-Device-ID", deviceRegistration_->deviceId());
  request.headers.add("X-App-Version", cloud::applicationVersion());
  if (authenticated) {
    // The token is read anew for each request, so one stored by verify() takes effect on the next
    // call. The throw below happens before send(), which keeps a signed-out call off the network.
    const auto token = deviceRegistration_->sessionToken();
    if (!token) throw AccountServiceError::notSignedIn();
    request.headers.add("Authorization", "Bearer " + *token);
  }

  try {
    auto response = platform::http::send(request);
    return {std::move(response.body), response.status};
  } catch (const platform::http::HttpError& e) {
    // Time-outs and non-HTTP replies get fixed texts; the other kinds carry the transport's own
    // description.
    if (e.kind() == platform::http::HttpError::Kind::timedOut) throw AccountServiceError::network("timed out");
    if (e.kind() == platform::http::HttpError::Kind::badServerResponse) throw AccountServiceError::network("non-HTTP response");
    throw AccountServiceError::network(e.localizedDescription());
  } catch (const CancellationError& e) {
    // The service's contract: a cancelled request is a network failure like any other.
    throw AccountServiceError::network(e.what());
  } catch (const std::invalid_argument& e) {
    // A header value the transport refuses (a token holding a line break): nothing was sent.
    throw AccountServiceError::network(platform::localizedDescription(e));
  }
}

AccountServiceClient::RawResponse AccountServiceClient::performChecked(const std::string& method, const std::string& url,
                                                                       const std::optional<std::string>& body,
                                                                       bool authenticated,
                                                                       std::chrono::milliseconds timeout) {
  auto response = performRequest(method, url, body, authenticated, timeout);
  if (!isSuccess(response.status)) {
    // Only the status and path are logged with the method; the reply's text travels in the thrown
    // error alone.
    KelvaraLog::mlEngine().error("AccountServiceClient: %s %s failed %ld", method, cloud::pathOf(url), response.status);
    throw AccountServiceError::http(response.status, statusMessage(response));
  }
  return response;
}

void AccountServiceClient::requestCode(const std::string& email) {
  // Sent without a token, since this call comes before sign-in. Success means only a 2xx status;
  // the reply's body is ignored.
  performChecked("POST", endpoint("v1/auth/request-code"), encodeBody({{"email", email}}), false, timing_.requestCode);
}

AccountSnapshot AccountServiceClient::verify(const std::string& email, const std::string& code) {
  const std::string body = encodeBody({{"email", email},
                                       {"code", code},
                                       {"deviceId", deviceRegistration_->deviceId()},
                                       {"appVersion", cloud::applicationVersion()}});
  // performChecked() would turn a 401 into a plain http error here and lose the reason, so the raw
  // reply is taken instead.
  const auto response = performRequest("POST", endpoint("v1/auth/verify"), body, false, timing_.other);
  // Must stay ahead of the general status test, which would also catch 401.
  if (response.status == 401) throw AccountServiceError::invalidCode(invalidCodeReason(response.body));
  if (!isSuccess(response.status)) throw AccountServiceError::http(response.status, statusMessage(response));
  // Decoding comes before storing, so a reply that cannot be read leaves the stored token
  // untouched.
  auto verified = decodeResponse<VerifyResponse>(response.body, "verify");
  // A false result changes only the log line: the sign-in still counts as successful and the
  // snapshot is returned.
  if (deviceRegistration_->storeSessionToken(verified.token)) {
    KelvaraLog::mlEngine().info("AccountServiceClient: verify succeeded, session token stored");
  } else {
    KelvaraLog::mlEngine().info("AccountServiceClient: verify succeeded, session token kept for this run only");
  }
  return verified.snapshot;
}

AccountSnapshot AccountServiceClient::account() {
  const auto response = performChecked("GET", endpoint("v1/account"), std::nullopt, true, timing_.other);
  return decodeResponse<AccountSnapshot>(response.body, "account");
}

std::vector<AccountDevice> AccountServiceClient::devices() {
  const auto response = performChecked("GET", endpoint("v1/account/devices"), std::nullopt, true, timing_.other);
  return decodeResponse<DevicesResponse>(response.body, "devices").devices;
}

void AccountServiceClient::removeDevice(const std::string& deviceId) {
  // The reply's body is not decoded, so a caller that wants the remaining devices has to ask
  // devices() again.
  performChecked("POST", endpoint("v1/account/devices/remove"), encodeBody({{"deviceId", deviceId}}), true, timing_.other);
}

void AccountServiceClient::signOutAll() {
  // An explicit empty object makes performRequest() send a body and its Content-Type; std::nullopt
  // would send neither.
  performChecked("POST", endpoint("v1/account/signout-all"), std::string("{}"), true, timing_.other);
}

void AccountServiceClient::deleteAccount() {
  performChecked("DELETE", endpoint("v1/account"), std::nullopt, true, timing_.other);
}

std::vector<CreditTransaction> AccountServiceClient::transactions(std::int64_t limit) {
  // The query is replaced by the single item "limit", whatever the URL held before.
  std::string url = endpoint("v1/account/transactions");
  // Checked before the text is cut, because substr would edit an unusable URL without complaint.
  if (!cloud::parseURL(url)) throw AccountServiceError::network("failed to build transactions URL");
  // With limit 50, a URL ending in "transactions?x=1#y" becomes one ending in
  // "transactions?limit=50". Zero and negative limits are passed on too, leaving the service to
  // judge them.
  url = url.substr(0, url.find_first_of("?#")) + "?limit=" + std::to_string(limit);
  const auto response = performChecked("GET", url, std::nullopt, true, timing_.other);
  return decodeResponse<TransactionsResponse>(response.body, "transactions").transactions;
}

PricingCatalog AccountServiceClient::pricing() {
  const auto response = performChecked("GET", endpoint("v1/pricing"), std::nullopt, true, timing_.other);
  return decodeResponse<PricingCatalog>(response.body, "pricing");
}

std::string AccountServiceClient::checkout(CreditProduct product) {
  // The pack is named by its raw value, so credits400 is sent as "CREDIT_PACK_400".
  const auto response = performChecked("POST", endpoint("v1/checkout/session"),
                                       encodeBody({{"product", std::string(toRaw(product))}}), true, timing_.other);
  auto checkout = decodeResponse<CheckoutResponse>(response.body, "checkout");
  // A refused URL is reported like an unreadable reply, and the error text leaves the URL itself
  // out.
  if (!isAcceptableCheckoutURL(checkout.url, baseURL_)) throw AccountServiceError::decoding("checkout: invalid URL in response");
  return checkout.url;
}

}  // namespace kelvara
