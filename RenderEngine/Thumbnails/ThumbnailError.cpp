/*
 * Keeps two texts apart: the technical one, with the caller's detail, is built once at
 * construction so that what() can return a pointer without allocating, while the sentence for
 * people is chosen by kind and leaves the detail out.
 */
#include "RenderEngine/Thumbnails/ThumbnailError.h"

#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

ThumbnailError::ThumbnailError(Kind kind, std::string detail) : kind_(kind) {
  switch (kind_) {
    case Kind::destinationCreationFailed: what_ = "ThumbnailError.destinationCreationFailed"; break;
    case Kind::writeFailed: what_ = "ThumbnailError.writeFailed"; break;
  }
  if (!detail.empty()) what_ += " (" + detail + ")";
}

std::string ThumbnailError::localizedDescription() const {
  if (kind_ == Kind::destinationCreationFailed) {
    return std::string("The clip’s preview picture could not be saved.") + render_engine::kCheckSpaceThenRetry;
  }
  return "The clip’s preview picture could not be made. Try rendering the clip again.";
}

}  // namespace kelvara
