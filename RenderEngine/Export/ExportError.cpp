/*
 * Gives an export failure two texts: a diagnostic string built once at construction, so that
 * what() can return a pointer into it without allocating, and a sentence built afresh on every
 * localizedDescription() call. The caller's message reaches only the first.
 */
#include "RenderEngine/Export/ExportError.h"

#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

ExportError::ExportError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {
  switch (kind_) {
    // Reads message_, because the parameter has already been moved from.
    case Kind::exportFailed: what_ = "ExportError.exportFailed(\"" + message_ + "\")"; break;
    case Kind::sessionCreationFailed: what_ = "ExportError.sessionCreationFailed"; break;
    case Kind::outputFileNotCreated: what_ = "ExportError.outputFileNotCreated"; break;
  }
}

std::string ExportError::localizedDescription() const {
  switch (kind_) {
    case Kind::exportFailed: return std::string("The clip could not be exported.") + render_engine::kCheckSpaceThenRetry;
    case Kind::sessionCreationFailed:
      return "This video cannot be exported as a clip. Convert it to H.264, then add it again.";
    case Kind::outputFileNotCreated:
      return std::string("The clip’s export ended without writing a file.") + render_engine::kCheckSpaceThenRetry;
  }
  return platform::genericErrorDescription("");
}

}  // namespace kelvara
