#include "RenderEngine/Export/ExportError.h"

#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

ExportError::ExportError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {
  switch (kind_) {
    case Kind::exportFailed: what_ = "ExportError.exportFailed(\"" + message_ + "\")"; break;
    case Kind::sessionCreationFailed: what_ = "ExportError.sessionCreationFailed"; break;
    case Kind::outputFileNotCreated: what_ = "ExportError.outputFileNotCreated"; break;
  }
}

std::string ExportError::localizedDescription() const {
  return render_engine::genericDescription("ExportError", static_cast<int>(kind_));
}

}  // namespace kelvara
