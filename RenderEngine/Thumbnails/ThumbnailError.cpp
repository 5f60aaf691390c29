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
  return render_engine::genericDescription("ThumbnailError", static_cast<int>(kind_));
}

}  // namespace kelvara
