#pragma once
// The client module: a namespace that holds only the module's version.

#include <string_view>

namespace kelvara::ClientKit {

inline constexpr std::string_view version = "0.1.0";

}  // namespace kelvara::ClientKit
