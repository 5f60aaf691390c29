#pragma once
// Option values the rendering commands share.

#include <any>
#include <string>

#include "SharedModels/Style/AccentPalette.h"
#include "tools/kelvara-tool/ValueType.h"

namespace kelvara::tool {

/// An accent palette by its name, as AccentPalette.
inline ValueType accentPalette() {
  return {"one of gold, blue, coral or green", [](const std::string& t) -> std::any {
            if (t == "gold") return AccentPalette::gold();
            if (t == "blue") return AccentPalette::blue();
            if (t == "coral") return AccentPalette::coral();
            if (t == "green") return AccentPalette::green();
            return {};
          }};
}

}  // namespace kelvara::tool
