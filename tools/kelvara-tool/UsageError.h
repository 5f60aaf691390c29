#pragma once
// A mistake in how kelvara-tool was called: an unknown command or option, a missing or
// malformed value, a request file that cannot be used. main() prints the message with the
// command's usage line on stderr and exits with status 2; nothing has been done yet.

#include <stdexcept>

namespace kelvara::tool {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kelvara::tool
