#pragma once
// Why a thumbnail or still could not be written. localizedDescription() is a plain sentence for
// people; what() names the case and its detail.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class ThumbnailError : public LocalizedError {
 public:
  enum class Kind {
    destinationCreationFailed,  ///< no JPEG file could be created at the location
    writeFailed,                ///< the JPEG could not be completed, or the still's crop not rendered
  };

  explicit ThumbnailError(Kind kind, std::string detail = {});
  static ThumbnailError destinationCreationFailed(std::string detail = {}) { return ThumbnailError(Kind::destinationCreationFailed, std::move(detail)); }
  static ThumbnailError writeFailed(std::string detail = {}) { return ThumbnailError(Kind::writeFailed, std::move(detail)); }

  Kind kind() const { return kind_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.ThumbnailError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return what_.c_str(); }
  bool operator==(const ThumbnailError& o) const { return kind_ == o.kind_; }

 private:
  Kind kind_;
  std::string what_;
};

}  // namespace kelvara
