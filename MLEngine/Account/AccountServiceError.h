#pragma once
// The errors of the account service client. localizedDescription() (also what()) is the text
// users see. Callers tell invalidCode (a wrong or expired sign-in code), network and
// notSignedIn apart from the rest.

#include <exception>
#include <optional>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class AccountServiceError : public LocalizedError {
 public:
  enum class Kind {
    invalidCode,  ///< reason (optional)
    http,         ///< status + message
    network,      ///< text
    decoding,     ///< text
    notSignedIn,
  };

  static AccountServiceError invalidCode(std::optional<std::string> reason);
  static AccountServiceError http(long status, std::string message);
  static AccountServiceError network(std::string text);
  static AccountServiceError decoding(std::string text);
  static AccountServiceError notSignedIn();

  Kind kind() const { return kind_; }
  const std::optional<std::string>& reason() const { return reason_; }  ///< invalidCode
  long status() const { return status_; }                                ///< http
  /// http: the message; network and decoding: the text.
  const std::string& message() const { return text_; }

  /// "The verification code is invalid or expired" (or the reason), "Account service HTTP
  /// 500: …", "Account service network error: …", "Account service response could not be
  /// decoded: …", "You are not signed in".
  std::string localizedDescription() const override { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const AccountServiceError& other) const {
    return kind_ == other.kind_ && reason_ == other.reason_ && status_ == other.status_ && text_ == other.text_;
  }

 private:
  AccountServiceError(Kind kind, std::optional<std::string> reason, long status, std::string text);

  Kind kind_;
  std::optional<std::string> reason_;
  long status_ = 0;
  std::string text_;
  std::string description_;
};

}  // namespace kelvara
