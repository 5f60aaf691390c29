/*
 * Gives a failure kind two texts: a diagnostic one composed once at construction for what(), and a
 * fixed user-facing sentence chosen on each request.
 */
#include "Platform/Graphics/GraphicsError.h"

#include <utility>

namespace kelvara::platform::graphics {
namespace {

const char* kindName(GraphicsError::Kind kind) {
  switch (kind) {
    case GraphicsError::Kind::drawingFailed: return "drawingFailed";
    case GraphicsError::Kind::encodingFailed: return "encodingFailed";
    case GraphicsError::Kind::decodingFailed: return "decodingFailed";
  }
  return "unknown";
}

}  // namespace

// Members initialise in declaration order, so detail_ already holds the moved string when what_ is
// built from it; the parameter itself is moved-from by then.
GraphicsError::GraphicsError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), what_(std::string("GraphicsError.") + kindName(kind) + ": " + detail_) {}

std::string GraphicsError::localizedDescription() const {
  switch (kind_) {
    case Kind::drawingFailed: return "The image couldn’t be created.";
    case Kind::encodingFailed: return "The image couldn’t be saved.";
    case Kind::decodingFailed: return "The image couldn’t be read.";
  }
  return genericErrorDescription("");
}

}  // namespace kelvara::platform::graphics
