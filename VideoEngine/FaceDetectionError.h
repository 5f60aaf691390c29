#pragma once
// The face detection's own error: the face-rectangle request failed on a frame.

#include <stdexcept>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class FaceDetectionError : public LocalizedError {
 public:
  enum class Kind { requestFailed };

  /// The request failed; `description` is the detector's own account of the failure.
  static FaceDetectionError requestFailed(std::string description);

  Kind kind() const { return kind_; }
  /// The failure's description carried by requestFailed.
  const std::string& description() const { return description_; }
  /// A plain sentence for people; the detector's description stays in what().
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "VideoEngine.FaceDetectionError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  /// "FaceDetectionError.requestFailed("<description>")".
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const FaceDetectionError& other) const {
    return kind_ == other.kind_ && description_ == other.description_;
  }

 private:
  FaceDetectionError(Kind kind, std::string description);
  Kind kind_;
  std::string description_;
  std::string message_;
};

}  // namespace kelvara
