#pragma once
// A failure of the tool's own making (no sign-in code typed, no cloud service configured),
// written for people: its message is its localizedDescription(), printed as it stands with exit
// status 1, like the services' own errors.

#include "Platform/Errors/Errors.h"

namespace kelvara::tool {

class ToolError : public platform::DescribedError {
 public:
  using DescribedError::DescribedError;
};

}  // namespace kelvara::tool
