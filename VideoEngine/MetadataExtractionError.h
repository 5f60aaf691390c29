#pragma once
// Why a video's media facts could not be read. localizedDescription() is a plain
// sentence for people; what() names the case and its payload.

#include <exception>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class MetadataExtractionError : public LocalizedError {
 public:
  enum class Kind { assetLoadFailed, noVideoTrack, missingFormatDescription };

  static MetadataExtractionError assetLoadFailed(std::string text) { return {Kind::assetLoadFailed, std::move(text)}; }
  static MetadataExtractionError noVideoTrack() { return {Kind::noVideoTrack, {}}; }
  static MetadataExtractionError missingFormatDescription() { return {Kind::missingFormatDescription, {}}; }

  Kind kind() const { return kind_; }
  /// The text of assetLoadFailed; empty otherwise.
  const std::string& text() const { return text_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "VideoEngine.MetadataExtractionError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return debug_.c_str(); }

  bool operator==(const MetadataExtractionError& o) const { return kind_ == o.kind_ && text_ == o.text_; }

 private:
  MetadataExtractionError(Kind kind, std::string text);
  Kind kind_;
  std::string text_;
  std::string debug_;
};

}  // namespace kelvara
