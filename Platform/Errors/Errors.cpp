#include "Platform/Errors/Errors.h"

#include <system_error>

namespace kelvara::platform {

namespace {
constexpr const char* kGeneric = "The operation couldn’t be completed.";
}  // namespace

std::string genericErrorDescription(const std::string& detail) {
  if (detail.empty()) return kGeneric;
  return std::string(kGeneric) + " (" + detail + ")";
}

std::string localizedDescription(const std::exception& error) {
  if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) return localized->localizedDescription();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return std::string(kGeneric) + " " + system->code().message();
  }
  return genericErrorDescription(error.what());
}

std::string localizedDescription(const std::exception_ptr& error) {
  if (!error) return kGeneric;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return localizedDescription(e);
  } catch (...) {
    return kGeneric;
  }
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const LocalizedError& e) {
    return e.isCancellation();
  } catch (...) {
    return false;
  }
}

}  // namespace kelvara::platform
