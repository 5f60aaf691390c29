/*
 * Maps a caught account-service exception to user-facing text. The exception_ptr overload rethrows
 * to get a typed object and passes it to the reference overload, which chooses by kind;
 * isNotSignedIn uses the same rethrow to test for one kind.
 */
#include "app/Settings/Account/AccountErrorText.h"

#include <QCoreApplication>

#include "MLEngine/Account/AccountServiceError.h"

namespace kelvara {

QString accountErrorMessage(const std::exception& error, const QString& fallback) {
  if (const auto* account = dynamic_cast<const AccountServiceError*>(&error)) {
    switch (account->kind()) {
      case AccountServiceError::Kind::network:
        return QCoreApplication::translate("AccountSettings", "Network error. Check your connection and try again.");
      case AccountServiceError::Kind::notSignedIn:
        return QCoreApplication::translate("AccountSettings", "You’re signed out. Sign in again to continue.");
      // These kinds share the caller's fallback, as does an exception of another type, for which
      // the dynamic_cast yields null.
      case AccountServiceError::Kind::invalidCode:
      case AccountServiceError::Kind::http:
      case AccountServiceError::Kind::decoding:
        break;
    }
  }
  return fallback;
}

QString accountErrorMessage(const std::exception_ptr& error, const QString& fallback) {
  // std::rethrow_exception requires a non-null pointer, so this test must come before the try
  // block.
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return accountErrorMessage(e, fallback);
  } catch (...) {
    return fallback;
  }
}

bool isNotSignedIn(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const AccountServiceError& e) {
    return e.kind() == AccountServiceError::Kind::notSignedIn;
  } catch (...) {
    return false;
  }
}

}  // namespace kelvara
