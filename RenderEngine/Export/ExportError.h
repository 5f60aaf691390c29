#pragma once
// Why an export failed, in the export session's own terms. localizedDescription() is a plain
// sentence for people; what() names the case and its message. A failure inside the export
// (decoding, composing, encoding, writing) keeps its own error type instead.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class ExportError : public LocalizedError {
 public:
  enum class Kind {
    exportFailed,          ///< the export failed; the message says how
    sessionCreationFailed, ///< no export can be made of this asset with this preset and file type
    outputFileNotCreated,  ///< the export reported success but no (non-empty) file is there
  };

  static ExportError exportFailed(std::string message) { return ExportError(Kind::exportFailed, std::move(message)); }
  static ExportError sessionCreationFailed() { return ExportError(Kind::sessionCreationFailed, {}); }
  static ExportError outputFileNotCreated() { return ExportError(Kind::outputFileNotCreated, {}); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.ExportError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return what_.c_str(); }
  bool operator==(const ExportError& o) const { return kind_ == o.kind_ && message_ == o.message_; }

 private:
  ExportError(Kind kind, std::string message);
  Kind kind_;
  std::string message_;
  std::string what_;
};

}  // namespace kelvara
