#pragma once
// Why a clip could not be assembled. Plain error values: localizedDescription() is the generic
// "couldn't be completed" text.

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
  const char* what() const noexcept override;
  bool operator==(const ClipAssemblyError& o) const { return kind_ == o.kind_; }

 private:
  Kind kind_;
};

}  // namespace kelvara
