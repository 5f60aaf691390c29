#include "MLEngine/Cloud/LLMServiceClient.h"

#include <charconv>
#include <system_error>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/internal/Utf8.h"
#include "MLEngine/Cloud/internal/WireJson.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

namespace http = platform::http;
namespace json = platform::json;
using platform::Json;

const platform::Logger& log() { return KelvaraLog::mlEngine(); }

std::chrono::milliseconds oneAndAHalf(std::chrono::milliseconds t) { return t + t / 2; }

// The whole value is [+-]?[0-9]+ and fits a signed 64-bit integer.
std::optional<std::int64_t> parseBalance(std::string_view text) {
  // from_chars takes a leading '-' but not '+'; a '+' may not be followed by a second sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The service's error body: a failure with a reason, or nothing (then the caller uses httpError).
std::optional<LLMServiceError> parseErrorBody(long status, const std::string& body) {
  try {
    const Json j = wire::decodeBody(body);
    json::requireObject(j, "error body");
    const auto reason = json::optional<std::string>(j, "reason");
    const auto retryable = json::optional<bool>(j, "retryable");
    if (!reason) return std::nullopt;
    return LLMServiceError::cloudFailed(*reason, retryable.value_or(status >= 500 && status <= 599), status);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

std::string messageOf(long status, const std::string& body) {
  return wire::isValidUtf8(body) ? body : "HTTP " + std::to_string(status);
}

bool isFinal(const LLMServiceError& e) {
  switch (e.kind()) {
    case LLMServiceError::Kind::httpError:
    case LLMServiceError::Kind::cloudFailed: return e.status() >= 400 && e.status() <= 499;
    case LLMServiceError::Kind::sessionInvalid:
    case LLMServiceError::Kind::noCredits:
    case LLMServiceError::Kind::rateLimited: return true;
    default: return false;
  }
}

template <class Request>
std::string encodeRequest(const Request& request) {
  try {
    return wire::encode(request.toJson());
  } catch (const std::exception& e) {
    throw LLMServiceError::decodingError(std::string("JSON encode failed: ") + platform::localizedDescription(e));
  }
}

template <class Decode>
auto decodeWith(const char* prefix, Decode decode) -> decltype(decode()) {
  try {
    return decode();
  } catch (const std::exception& e) {
    throw LLMServiceError::decodingError(prefix + platform::localizedDescription(e));
  }
}

}  // namespace

LLMServiceClient::LLMServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration)
    : LLMServiceClient(std::move(baseURL), std::move(deviceRegistration), Timing{}) {}

LLMServiceClient::LLMServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration, Timing timing)
    : baseURL_(std::move(baseURL)), deviceRegistration_(std::move(deviceRegistration)), timing_(timing) {}

void LLMServiceClient::setOnEntitlementHeaders(EntitlementHandler handler) {
  std::lock_guard lock(handlersMutex_);
  onEntitlementHeaders_ = std::move(handler);
}

void LLMServiceClient::setOnAuthRequired(AuthRequiredHandler handler) {
  std::lock_guard lock(handlersMutex_);
  onAuthRequired_ = std::move(handler);
}

void LLMServiceClient::setOnAuthRequired(std::function<void()> handler) {
  if (!handler) {
    setOnAuthRequired(AuthRequiredHandler());
    return;
  }
  setOnAuthRequired(AuthRequiredHandler([handler = std::move(handler)](const std::optional<std::string>&) { handler(); }));
}

bool LLMServiceClient::isConfigured() const { return cloud::isConfiguredBaseURL(baseURL_); }

// --- Operations ----------------------------------------------------------------------------------

std::vector<ScanEnvelope> LLMServiceClient::scan(const std::vector<CurateSegment>& segments, ContentLanguage language,
                                                 double videoDurationSeconds, double maxClipDuration,
                                                 const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(ScanRequest(segments, language, videoDurationSeconds, maxClipDuration));
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/scan"), body, timing_.timeouts.scan, enhancementId);
  return decodeWith("scan: ", [&] { return decodeScanResponse(response); });
}

std::vector<RankedClipId> LLMServiceClient::reduce(const std::vector<ReduceCandidate>& candidates, std::int64_t keepCount,
                                                   const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(ReduceRequest{candidates, keepCount});
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/reduce"), body, timing_.timeouts.reduce, enhancementId);
  return decodeWith("reduce: ", [&] { return decodeReduceResponse(response); });
}

std::vector<CurateClip> LLMServiceClient::trim(const std::vector<TrimInputClip>& clips, ContentLanguage language,
                                               double maxClipDuration, const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(TrimRequest(clips, language, maxClipDuration));
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/trim"), body, timing_.timeouts.trim, enhancementId);
  return decodeWith("trim: ", [&] { return decodeTrimResponse(response); });
}

std::vector<RankedClipId> LLMServiceClient::rank(const std::vector<RankSummary>& candidates,
                                                 const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(RankRequest{candidates});
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/rank"), body, timing_.timeouts.rank, enhancementId);
  return decodeWith("rank: ", [&] { return decodeRankResponse(response); });
}

std::vector<LLMHookResult> LLMServiceClient::generateHooks(const std::vector<LLMHookInput>& candidates,
                                                           const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(HooksRequest{candidates});
  const auto response =
      sendRequest(cloud::appendingPath(baseURL_, "v1/generate-hooks"), body, timing_.timeouts.generateHooks, enhancementId);
  return decodeWith("generate-hooks: ", [&] { return decodeHooksResponse(response); });
}

LLMRestorePunctBatch LLMServiceClient::restorePunctuation(const std::vector<LLMRestorePunctInput>& candidates,
                                                          const std::optional<std::string>& enhancementId) {
  const auto body = encodeRequest(RestorePunctRequest{candidates});
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/restore-punctuation"), body,
                                    timing_.timeouts.restorePunctuation, enhancementId);
  return decodeWith("restore-punctuation: ", [&] { return decodeRestorePunctResponse(response); });
}

std::int64_t LLMServiceClient::quote(double videoDurationSeconds) {
  struct QuoteRequest {
    double videoDurationSeconds;
    wire::OrderedJson toJson() const { return wire::OrderedJson{{"video_duration_seconds", videoDurationSeconds}}; }
  };
  const auto body = encodeRequest(QuoteRequest{videoDurationSeconds});
  const auto response = sendRequest(cloud::appendingPath(baseURL_, "v1/quote"), body, timing_.timeouts.quote, std::nullopt);
  return decodeWith("quote: ", [&] {
    const Json j = wire::decodeBody(response);
    json::requireObject(j, "response");
    return json::require<std::int64_t>(j, "est_credits");
  });
}

void LLMServiceClient::releaseJob(const std::string& enhancementId) {
  try {
    sendRequest(cloud::appendingPath(baseURL_, "v1/job/release"), "{}", timing_.timeouts.releaseJob, enhancementId);
  } catch (...) {
    // Best effort by contract: every failure, a cancellation of the calling task included, is
    // only logged; the service's sweeper releases what this call could not.
    log().error("LLMServiceClient: releaseJob best-effort failed (sweeper backstops): %s",
                platform::localizedDescription(std::current_exception()));
  }
}

// --- Transport -----------------------------------------------------------------------------------

void LLMServiceClient::notifyAuthRequired(const std::optional<std::string>& rejectedToken) {
  AuthRequiredHandler handler;
  {
    std::lock_guard lock(handlersMutex_);
    handler = onAuthRequired_;
  }
  if (!handler) return;
  std::lock_guard order(callbackOrder_);
  handler(rejectedToken);
}

std::string LLMServiceClient::requireSessionToken() {
  if (auto token = deviceRegistration_->sessionToken()) return *token;
  log().error("LLMServiceClient: no session token; require sign-in");
  notifyAuthRequired(std::nullopt);
  throw LLMServiceError::sessionInvalid();
}

void LLMServiceClient::applyEntitlementHeaders(const http::Headers& headers) {
  EntitlementHandler handler;
  {
    std::lock_guard lock(handlersMutex_);
    handler = onEntitlementHeaders_;
  }
  if (!handler) return;
  const auto value = headers.value("X-Credit-Balance");
  if (!value) return;
  const auto balance = parseBalance(*value);
  if (!balance) return;
  std::lock_guard order(callbackOrder_);
  handler(*balance);
}

std::string LLMServiceClient::sendRequest(const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
                                          const std::optional<std::string>& enhancementId) {
  const std::string token = requireSessionToken();
  const std::string path = cloud::pathOf(url);

  // One retry at most, after the retry delay.
  for (long attempt = 0;; ++attempt) {
    checkCancellation();

    http::Request request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.requestTimeout = timeout;
    request.resourceTimeout = oneAndAHalf(timeout);
    request.watchdog = oneAndAHalf(timeout);
    request.maxResponseBytes = timing_.maxResponseBytes;
    request.headers.add("Authorization", "Bearer " + token);
    request.headers.add("X-Device-ID", deviceRegistration_->deviceId());
    request.headers.add("X-App-Version", cloud::applicationVersion());
    if (enhancementId) request.headers.add("X-Enhancement-Id", *enhancementId);
    request.headers.add("Content-Type", "application/json");

    std::optional<LLMServiceError> outcome;
    try {
      http::Response response = http::send(request);
      applyEntitlementHeaders(response.headers);
      const long status = response.status;
      if (status >= 200 && status <= 299) return std::move(response.body);
      if (status == 401) {
        log().error("LLMServiceClient: 401 from %s; clearing session, require sign-in", path);
        deviceRegistration_->clearSessionTokenIfCurrent(token);
        notifyAuthRequired(token);
        outcome = LLMServiceError::sessionInvalid();
      } else if (status == 402) {
        log().error("LLMServiceClient: 402 from %s; no credits", path);
        outcome = LLMServiceError::noCredits();
      } else if (status == 429) {
        log().error("LLMServiceClient: 429 from %s; rate limited", path);
        outcome = LLMServiceError::rateLimited();
      } else if (status >= 400 && status <= 499) {
        if (auto failure = parseErrorBody(status, response.body)) {
          log().error("LLMServiceClient: 4xx curate error from %s: %ld %@", path, status, failure->debugDescription());
          outcome = std::move(failure);
        } else {
          const std::string message = messageOf(status, response.body);
          log().error("LLMServiceClient: 4xx from %s: %ld %s", path, status, wire::logExcerpt(message));
          outcome = LLMServiceError::httpError(status, message);
        }
      } else {
        if (auto failure = parseErrorBody(status, response.body)) {
          log().error("LLMServiceClient: 5xx curate error from %s attempt %ld: %ld %@", path, attempt, status,
                      failure->debugDescription());
          outcome = std::move(failure);
        } else {
          log().error("LLMServiceClient: 5xx from %s attempt %ld: %ld", path, attempt, status);
          outcome = LLMServiceError::httpError(status, messageOf(status, response.body));
        }
      }
    } catch (const http::HttpError& e) {
      switch (e.kind()) {
        case http::HttpError::Kind::deadlineExceeded:
          outcome = LLMServiceError::timeout();
          break;
        case http::HttpError::Kind::timedOut:
          log().error("LLMServiceClient: timeout on %s attempt %ld", path, attempt);
          outcome = LLMServiceError::timeout();
          break;
        case http::HttpError::Kind::badServerResponse:
          outcome = LLMServiceError::invalidResponse();
          break;
        default:
          log().error("LLMServiceClient: network error on %s attempt %ld: %s", path, attempt, e.localizedDescription());
          outcome = LLMServiceError::network(e.localizedDescription());
          break;
      }
    }

    if (isFinal(*outcome) || attempt >= 1) throw *outcome;
    log().info("LLMServiceClient: retry %ld/%ld for %s after %fs", 1, 1, path,
               std::chrono::duration<double>(timing_.retryDelay).count());
    platform::sleepFor(timing_.retryDelay);
  }
}

}  // namespace kelvara
