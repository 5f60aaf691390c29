#pragma once
// The account and credits tabs' one rule for the text shown after a failed account-service call.
// The error's own description never reaches the person through here (callers log it).
//
//   network (any detail)  → "Network error. Check your connection and try again."
//   notSignedIn           → "You’re signed out. Sign in again to continue."
//   anything else         → the caller's fallback ("Couldn’t load devices.", …)
//
// Pure; any thread. A null exception_ptr gives the fallback.

#include <QString>
#include <exception>

namespace kelvara {

QString accountErrorMessage(const std::exception_ptr& error, const QString& fallback);
QString accountErrorMessage(const std::exception& error, const QString& fallback);

/// True when `error` is AccountServiceError::notSignedIn (no session token stored).
bool isNotSignedIn(const std::exception_ptr& error);

}  // namespace kelvara
