/*
 * Builds the account service's errors. Each factory fills only the fields its kind uses and leaves
 * the rest at nullopt, zero or empty, which lets operator== compare all of them; the private
 * constructor then derives the display text once through describe().
 */
#include "MLEngine/Account/AccountServiceError.h"

namespace kelvara {
namespace {

std::string describe(AccountServiceError::Kind kind, const std::optional<std::string>& reason, long status,
                     const std::string& text) {
  using Kind = AccountServiceError::Kind;
  switch (kind) {
    case Kind::invalidCode: return reason ? *reason : "The verification code is invalid or expired";
    case Kind::http: return "Account service HTTP " + std::to_string(status) + ": " + text;
    case Kind::network: return "Account service network error: " + text;
    case Kind::decoding: return "Account service response could not be decoded: " + text;
    case Kind::notSignedIn: return "You are not signed in";
  }
  // Reached only if kind holds a value outside the enumerators; the switch has no default case.
  return {};
}

}  // namespace

// The text is built from the members, since the parameters have been moved from by then. This
// relies on description_ being declared last in the class: members are initialised in declaration
// order.
AccountServiceError::AccountServiceError(Kind kind, std::optional<std::string> reason, long status, std::string text)
    : kind_(kind),
      reason_(std::move(reason)),
      status_(status),
      text_(std::move(text)),
      description_(describe(kind_, reason_, status_, text_)) {}

AccountServiceError AccountServiceError::invalidCode(std::optional<std::string> reason) {
  return AccountServiceError(Kind::invalidCode, std::move(reason), 0, {});
}
AccountServiceError AccountServiceError::http(long status, std::string message) {
  return AccountServiceError(Kind::http, std::nullopt, status, std::move(message));
}
AccountServiceError AccountServiceError::network(std::string text) {
  return AccountServiceError(Kind::network, std::nullopt, 0, std::move(text));
}
AccountServiceError AccountServiceError::decoding(std::string text) {
  return AccountServiceError(Kind::decoding, std::nullopt, 0, std::move(text));
}
AccountServiceError AccountServiceError::notSignedIn() { return AccountServiceError(Kind::notSignedIn, std::nullopt, 0, {}); }

}  // namespace kelvara
