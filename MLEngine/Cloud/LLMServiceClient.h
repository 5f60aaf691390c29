#pragma once
// The client of the cloud language-model service: the real LLMServiceProviding.
//
// Every call is one HTTPS POST of a compact JSON body to <base URL>/v1/<endpoint>, with the
// session token and device identifier of the shared DeviceRegistration. Each attempt runs on a
// fresh HTTP session (idle limit T, total limit 1.5·T, and a watchdog at 1.5·T) where T is the
// endpoint's time-out: scan 180 s, reduce 60 s, trim 180 s, rank 120 s, generate-hooks 180 s,
// restore-punctuation 120 s, quote 15 s, job release 15 s. A transport failure, a time-out or
// a status outside 200–499 is retried once, one second later; any other failure is final.
// Without a stored session token nothing is sent: the sign-in callback runs and the call fails
// with LLMServiceError::sessionInvalid. A 401 deletes the stored token (only while it is still
// the token the request carried: a newer session is kept), runs the sign-in callback with the
// rejected token and fails the same way.
//
// Threading: all members are thread-safe and calls are not serialised (each waits on its own
// network transfer). The two callbacks are called on the calling thread, one at a time, in
// the order responses are handled, never under a lock other callers need; they must return
// promptly (the application's handlers only post to the GUI thread).
//
// Cancellation: cancelling the calling task (Platform/Concurrency) ends a running attempt or
// the retry pause at once and throws kelvara::CancellationError.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "MLEngine/Cloud/CurateWireFormat.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/EnhancementWireFormat.h"
#include "MLEngine/Cloud/LLMServiceError.h"
#include "MLEngine/LLMServiceProviding.h"
#include "Platform/Http/Http.h"

namespace kelvara {

class LLMServiceClient : public LLMServiceProviding {
 public:
  /// The endpoints' time-outs T, in milliseconds of the continuous clock.
  struct Timeouts {
    std::chrono::milliseconds scan{180'000};
    std::chrono::milliseconds reduce{60'000};
    std::chrono::milliseconds trim{180'000};
    std::chrono::milliseconds rank{120'000};
    std::chrono::milliseconds generateHooks{180'000};
    std::chrono::milliseconds restorePunctuation{120'000};
    std::chrono::milliseconds quote{15'000};
    std::chrono::milliseconds releaseJob{15'000};
  };
  /// Timing of the transport. The defaults are the production values; tests shorten them.
  struct Timing {
    Timeouts timeouts;
    std::chrono::milliseconds retryDelay{1'000};
    /// A response body larger than this fails the attempt as a network error (a body this large
    /// is never a real answer, and holding it could exhaust memory).
    std::size_t maxResponseBytes = 32u * 1024u * 1024u;
  };

  using EntitlementHandler = std::function<void(std::int64_t balance)>;
  /// Called with the token the service rejected (HTTP 401), or none when the request found no
  /// token at all; the receiver compares it with the stored one before signing anyone out.
  using AuthRequiredHandler = std::function<void(const std::optional<std::string>& rejectedToken)>;

  LLMServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration);
  LLMServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration, Timing timing);

  /// Replaces the credit-balance callback (an empty function removes it).
  void setOnEntitlementHeaders(EntitlementHandler handler);
  /// Replaces the sign-in callback (an empty function removes it).
  void setOnAuthRequired(AuthRequiredHandler handler);
  /// The same for a callback that does not look at the token.
  void setOnAuthRequired(std::function<void()> handler);

  /// True when the base URL has a non-empty host that, lower-cased, does not contain
  /// "placeholder". Reads nothing else.
  bool isConfigured() const override;

  std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>& segments, ContentLanguage language,
                                 double videoDurationSeconds, double maxClipDuration,
                                 const std::optional<std::string>& enhancementId) override;
  std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>& candidates, std::int64_t keepCount,
                                   const std::optional<std::string>& enhancementId) override;
  std::vector<CurateClip> trim(const std::vector<TrimInputClip>& clips, ContentLanguage language, double maxClipDuration,
                               const std::optional<std::string>& enhancementId) override;
  std::vector<RankedClipId> rank(const std::vector<RankSummary>& candidates,
                                 const std::optional<std::string>& enhancementId) override;
  std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>& candidates,
                                           const std::optional<std::string>& enhancementId) override;
  LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>& candidates,
                                          const std::optional<std::string>& enhancementId) override;
  std::int64_t quote(double videoDurationSeconds) override;
  void releaseJob(const std::string& enhancementId) override;

  const std::string& baseURL() const { return baseURL_; }

 private:
  std::string requireSessionToken();
  std::string sendRequest(const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
                          const std::optional<std::string>& enhancementId);
  void applyEntitlementHeaders(const platform::http::Headers& headers);
  void notifyAuthRequired(const std::optional<std::string>& rejectedToken);

  std::string baseURL_;
  std::shared_ptr<DeviceRegistration> deviceRegistration_;
  Timing timing_;

  mutable std::mutex handlersMutex_;
  EntitlementHandler onEntitlementHeaders_;
  AuthRequiredHandler onAuthRequired_;
  // Serialises callback invocations (recursive: a handler may itself call the client).
  std::recursive_mutex callbackOrder_;
};

}  // namespace kelvara
