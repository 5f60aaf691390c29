/*
 * Builds the errors of the cloud client and turns each into a user text and a log text. The static
 * factories all go through one private constructor, which stores the kind with its values and
 * renders the user text once. what() returns a pointer into that stored copy, while
 * localizedDescription() and debugDescription() build a new string from the same fields on each
 * call.
 */
#include "MLEngine/Cloud/LLMServiceError.h"

namespace kelvara {

LLMServiceError::LLMServiceError(Kind kind, std::string text, long status, bool retryable)
    : kind_(kind), text_(std::move(text)), status_(status), retryable_(retryable) {
  // Must run after the fields are set, since the text is made from kind_, text_ and status_.
  // Storing it here lets the noexcept what() return a pointer that lives as long as the error,
  // without building a string.
  description_ = localizedDescription();
}

LLMServiceError LLMServiceError::httpError(long status, std::string message) {
  return LLMServiceError(Kind::httpError, std::move(message), status);
}
LLMServiceError LLMServiceError::decodingError(std::string message) {
  return LLMServiceError(Kind::decodingError, std::move(message));
}
LLMServiceError LLMServiceError::network(std::string message) { return LLMServiceError(Kind::network, std::move(message)); }
// status and retryable stand in the opposite order to the constructor's. Both convert implicitly,
// so passing them through in the wrong order would still compile.
LLMServiceError LLMServiceError::cloudFailed(std::string reason, bool retryable, long status) {
  return LLMServiceError(Kind::cloudFailed, std::move(reason), status, retryable);
}

std::string LLMServiceError::localizedDescription() const {
  switch (kind_) {
    case Kind::httpError: return "Cloud service HTTP " + std::to_string(status_) + ": " + text_;
    case Kind::decodingError: return "Cloud service response could not be decoded: " + text_;
    case Kind::network: return "Cloud service network error: " + text_;
    case Kind::cloudFailed:
      // The reason is matched exactly, case included, and is not shown to users: "timeout" asks
      // them to try again in a moment, while an unlisted reason such as "x" gives the general text
      // below. status_ and retryable_ play no part in the choice.
      if (text_ == "content_filtered")
        return "Part of this video's transcript was flagged by the content filter. Try a different section or video.";
      if (text_ == "gateway_error" || text_ == "timeout")
        return "The AI service is temporarily unavailable. Please try again in a moment.";
      return "The AI service returned an unexpected response. Please try again.";
    case Kind::invalidResponse: return "Cloud service returned a non-HTTP response";
    case Kind::timeout: return "Cloud service request timed out";
    case Kind::sessionInvalid: return "Your account session is no longer valid. Please sign in again.";
    case Kind::noCredits: return "You're out of credits. Top up to keep generating clips.";
    case Kind::rateLimited: return "Too many cloud requests today. Please try again tomorrow.";
  }
  return {};
}

std::string LLMServiceError::debugDescription() const {
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  switch (kind_) {
    case Kind::httpError: return "httpError(status: " + std::to_string(status_) + ", message: " + quoted(text_) + ")";
    case Kind::decodingError: return "decodingError(" + quoted(text_) + ")";
    case Kind::network: return "network(" + quoted(text_) + ")";
    case Kind::cloudFailed:
      return "cloudFailed(reason: " + quoted(text_) + ", retryable: " + (retryable_ ? "true" : "false") +
             ", status: " + std::to_string(status_) + ")";
    case Kind::invalidResponse: return "invalidResponse";
    case Kind::timeout: return "timeout";
    case Kind::sessionInvalid: return "sessionInvalid";
    case Kind::noCredits: return "noCredits";
    case Kind::rateLimited: return "rateLimited";
  }
  return {};
}

}  // namespace kelvara
