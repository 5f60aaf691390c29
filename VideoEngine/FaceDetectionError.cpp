#include "VideoEngine/FaceDetectionError.h"

namespace kelvara {

FaceDetectionError::FaceDetectionError(Kind kind, std::string description)
    : kind_(kind),
      description_(std::move(description)),
      message_("FaceDetectionError.requestFailed(\"" + description_ + "\")") {}

FaceDetectionError FaceDetectionError::requestFailed(std::string description) {
  return FaceDetectionError(Kind::requestFailed, std::move(description));
}

std::string FaceDetectionError::localizedDescription() const {
  return "Kelvara could not look for faces in this video’s frames. Try processing it again.";
}

}  // namespace kelvara
