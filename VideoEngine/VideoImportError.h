#pragma once
// Errors of the video import steps themselves (file checks and bookmark). localizedDescription()
// is a plain sentence for people (never the path); what() names the case and its payload.

#include <exception>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class VideoImportError : public LocalizedError {
 public:
  enum class Kind { fileNotFound, fileNotAccessible, bookmarkCreationFailed };

  static VideoImportError fileNotFound(std::string path) { return {Kind::fileNotFound, std::move(path)}; }
  static VideoImportError fileNotAccessible(std::string path) { return {Kind::fileNotAccessible, std::move(path)}; }
  static VideoImportError bookmarkCreationFailed() { return {Kind::bookmarkCreationFailed, {}}; }

  Kind kind() const { return kind_; }
  /// The file's path for fileNotFound / fileNotAccessible; empty otherwise.
  const std::string& path() const { return path_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "VideoEngine.VideoImportError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  /// The case and its payload, e.g. fileNotFound(path: "/x.mp4").
  const char* what() const noexcept override { return debug_.c_str(); }

  bool operator==(const VideoImportError& o) const { return kind_ == o.kind_ && path_ == o.path_; }

 private:
  VideoImportError(Kind kind, std::string path);
  Kind kind_;
  std::string path_;
  std::string debug_;
};

}  // namespace kelvara
