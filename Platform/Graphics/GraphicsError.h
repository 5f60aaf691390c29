#pragma once
// The error type of Platform/Graphics: drawing that the 2D library could not do, and image files
// that could not be encoded or decoded. File-system failures while writing or reading an image
// file are std::system_error (Platform/Files), not GraphicsError.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform::graphics {

class GraphicsError : public LocalizedError {
 public:
  enum class Kind {
    drawingFailed,   ///< Cairo/Pango reported an error (usually out of memory)
    encodingFailed,  ///< a canvas could not be encoded as PNG or JPEG
    decodingFailed,  ///< bytes are not a PNG/JPEG this layer can read
  };

  GraphicsError(Kind kind, std::string detail);

  Kind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }
  /// "The image couldn’t be created.", "… saved.", "… read." by kind.
  std::string localizedDescription() const override;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Kind kind_;
  std::string detail_;
  std::string what_;
};

}  // namespace kelvara::platform::graphics
