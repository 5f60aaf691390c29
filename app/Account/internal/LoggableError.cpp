/*
 * Rethrows a captured exception to find its type and maps it to fixed wording, adding only the
 * status number for HTTP failures.
 */
#include "app/Account/internal/LoggableError.h"

#include "MLEngine/Account/AccountServiceError.h"

namespace kelvara::detail {

std::string loggableDescription(const std::exception_ptr& error) {
  try {
    // The pointer must hold an exception; rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const AccountServiceError& e) {
    switch (e.kind()) {
      case AccountServiceError::Kind::invalidCode: return "The verification code is invalid or expired";
      case AccountServiceError::Kind::http: return "Account service HTTP " + std::to_string(e.status());
      case AccountServiceError::Kind::network: return "Account service network error";
      case AccountServiceError::Kind::decoding: return "Account service response could not be decoded";
      case AccountServiceError::Kind::notSignedIn: return "You are not signed in";
    }
    // Reached only for a kind outside the cases above, since each of them returns.
    return "Account service error";
  } catch (const std::exception&) {
    return "unexpected error";
  } catch (...) {
    return "unexpected failure";
  }
}

}  // namespace kelvara::detail
