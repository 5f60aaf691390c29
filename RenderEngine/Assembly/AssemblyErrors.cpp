// The assembly and composition errors' texts.
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "RenderEngine/Assembly/CompositionBuildError.h"
#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

std::string ClipAssemblyError::localizedDescription() const {
  return render_engine::genericDescription("ClipAssemblyError", static_cast<int>(kind_));
}

const char* ClipAssemblyError::what() const noexcept {
  return kind_ == Kind::noVideoTrack ? "ClipAssemblyError.noVideoTrack" : "ClipAssemblyError.cannotCreateTrack";
}

std::string CompositionBuildError::localizedDescription() const {
  return render_engine::genericDescription("CompositionBuildError", static_cast<int>(kind_));
}

}  // namespace kelvara
