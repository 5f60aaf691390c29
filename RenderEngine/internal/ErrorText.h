#pragma once
// The text people get for the render engine's plain error values, which carry no messages of
// their own: the system's generic wording with the type and the case's position.

#include <string>

namespace kelvara::render_engine {

/// "The operation couldn’t be completed. (RenderEngine.<type> error <caseIndex>.)"
inline std::string genericDescription(const char* type, int caseIndex) {
  return "The operation couldn\u2019t be completed. (RenderEngine." + std::string(type) + " error " +
         std::to_string(caseIndex) + ".)";
}

}  // namespace kelvara::render_engine
