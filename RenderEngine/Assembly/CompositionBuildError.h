#pragma once
// Why a video composition could not be built. localizedDescription() is a plain sentence for
// people; what() names the case.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class CompositionBuildError : public LocalizedError {
 public:
  enum class Kind {
    noInstructions,  ///< the instruction list was empty
  };

  explicit CompositionBuildError(Kind kind) : kind_(kind) {}
  static CompositionBuildError noInstructions() { return CompositionBuildError(Kind::noInstructions); }

  Kind kind() const { return kind_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.CompositionBuildError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return "CompositionBuildError.noInstructions"; }
  bool operator==(const CompositionBuildError& o) const { return kind_ == o.kind_; }

 private:
  Kind kind_;
};

}  // namespace kelvara
