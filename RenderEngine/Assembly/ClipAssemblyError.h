#pragma once
// Why a clip could not be assembled. localizedDescription() is a plain sentence for people;
// what() names the case.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class ClipAssemblyError : public LocalizedError {
 public:
  enum class Kind {
    noVideoTrack,       ///< the source has no video track
    cannotCreateTrack,  ///< the composition refused a new video track
  };

  explicit ClipAssemblyError(Kind kind) : kind_(kind) {}
  static ClipAssemblyError noVideoTrack() { return ClipAssemblyError(Kind::noVideoTrack); }
  static ClipAssemblyError cannotCreateTrack() { return ClipAssemblyError(Kind::cannotCreateTrack); }

  Kind kind() const { return kind_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.ClipAssemblyError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override;
  bool operator==(const ClipAssemblyError& o) const { return kind_ == o.kind_; }

 private:
  Kind kind_;
};

}  // namespace kelvara
