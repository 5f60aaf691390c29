#pragma once
// The three failures of the frame compositor, as errors of the domain
// "com.kelvaraworks.compositor" with a fixed code and description.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class CompositorError : public LocalizedError {
 public:
  enum class Code : int {
    invalidInstruction = -1,  ///< "Invalid instruction type"
    missingSourceFrame = -2,  ///< "Missing source frame"
    outputBufferFailed = -3,  ///< "Failed to create output buffer"
  };

  static constexpr const char* domain = "com.kelvaraworks.compositor";

  explicit CompositorError(Code code);

  Code code() const { return code_; }
  int codeValue() const { return static_cast<int>(code_); }
  /// The fixed description of the code.
  std::string localizedDescription() const override;
  /// "com.kelvaraworks.compositor error -2: Missing source frame".
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Code code_;
  std::string what_;
};

}  // namespace kelvara
