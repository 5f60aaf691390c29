#include "VideoEngine/FaceDetectionError.h"

namespace kelvara {

FaceDetectionError::FaceDetectionError(Kind kind, std::string description)
    : kind_(kind), description_(std::move(description)), message_(localizedDescription()) {}

FaceDetectionError FaceDetectionError::requestFailed(std::string description) {
  return FaceDetectionError(Kind::requestFailed, std::move(description));
}

std::string FaceDetectionError::localizedDescription() const {
  return "The operation couldn’t be completed. (face detection request failed: " + description_ + ")";
}

}  // namespace kelvara
