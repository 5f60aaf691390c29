/*
 * Turns a failure code into its fixed description and into the longer what() text. The latter is
 * composed once at construction, so what() can return a pointer into the object without
 * allocating.
 */
#include "RenderEngine/Compositing/CompositorError.h"

namespace kelvara {
namespace {

const char* describe(CompositorError::Code code) {
  switch (code) {
    case CompositorError::Code::invalidInstruction: return "Invalid instruction type";
    case CompositorError::Code::missingSourceFrame: return "Missing source frame";
    case CompositorError::Code::outputBufferFailed: return "Failed to create output buffer";
  }
  // Reached only for a value outside the enum; a null pointer here could not be turned into a
  // std::string.
  return "";
}

}  // namespace

CompositorError::CompositorError(Code code)
    : code_(code), what_(std::string(domain) + " error " + std::to_string(static_cast<int>(code)) + ": " + describe(code)) {}

std::string CompositorError::localizedDescription() const { return describe(code_); }

}  // namespace kelvara
