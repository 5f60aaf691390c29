#pragma once
// The errors of the language-model service client. localizedDescription() (also what()) is
// the text users see; callers outside the client show or log it and never branch on kind().

#include <exception>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class LLMServiceError : public LocalizedError {
 public:
  enum class Kind {
    httpError,        ///< status + message
    decodingError,    ///< message
    network,          ///< message
    cloudFailed,      ///< reason + retryable + status
    invalidResponse,
    timeout,
    sessionInvalid,
    noCredits,
    rateLimited,
  };

  static LLMServiceError httpError(long status, std::string message);
  static LLMServiceError decodingError(std::string message);
  static LLMServiceError network(std::string message);
  static LLMServiceError cloudFailed(std::string reason, bool retryable, long status);
  static LLMServiceError invalidResponse() { return LLMServiceError(Kind::invalidResponse); }
  static LLMServiceError timeout() { return LLMServiceError(Kind::timeout); }
  static LLMServiceError sessionInvalid() { return LLMServiceError(Kind::sessionInvalid); }
  static LLMServiceError noCredits() { return LLMServiceError(Kind::noCredits); }
  static LLMServiceError rateLimited() { return LLMServiceError(Kind::rateLimited); }

  Kind kind() const { return kind_; }
  long status() const { return status_; }                ///< httpError, cloudFailed
  const std::string& message() const { return text_; }   ///< httpError, decodingError, network
  const std::string& reason() const { return text_; }    ///< cloudFailed
  bool retryable() const { return retryable_; }          ///< cloudFailed

  /// The user text, e.g. "Cloud service request timed out".
  std::string localizedDescription() const override;
  /// The case with its values, e.g. cloudFailed(reason: "x", retryable: false, status: 400); for logs.
  std::string debugDescription() const;
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  explicit LLMServiceError(Kind kind, std::string text = {}, long status = 0, bool retryable = false);

  Kind kind_;
  std::string text_;
  long status_ = 0;
  bool retryable_ = false;
  std::string description_;
};

}  // namespace kelvara
