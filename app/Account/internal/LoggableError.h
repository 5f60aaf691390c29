#pragma once
// A description of a failure for the log that carries no text from the server or the user.
//
// The account client's error descriptions include the service's response body, and a body
// (or a proxy's error page) can echo the address or the code that was sent. The log gets the
// kind of failure and the HTTP status only.

#include <exception>
#include <string>

namespace kelvara::detail {

std::string loggableDescription(const std::exception_ptr& error);

}  // namespace kelvara::detail
