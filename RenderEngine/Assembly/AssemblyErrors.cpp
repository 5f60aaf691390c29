// The assembly and composition errors' texts.
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "RenderEngine/Assembly/CompositionBuildError.h"

namespace kelvara {

std::string ClipAssemblyError::localizedDescription() const {
  // Every kind other than noVideoTrack gets the general text below. Retrying is suggested only
  // there, since it cannot give a video a track it lacks.
  if (kind_ == Kind::noVideoTrack) return "The clip could not be made: its video has no video track.";
  return "The clip could not be put together. Try rendering it again.";
}

const char* ClipAssemblyError::what() const noexcept {
  // Returns string literals, so nothing is allocated and the pointer stays valid after the error
  // is gone.
  return kind_ == Kind::noVideoTrack ? "ClipAssemblyError.noVideoTrack" : "ClipAssemblyError.cannotCreateTrack";
}

std::string CompositionBuildError::localizedDescription() const {
  return "The clip could not be put together: it has nothing to show. Try rendering it again.";
}

}  // namespace kelvara
