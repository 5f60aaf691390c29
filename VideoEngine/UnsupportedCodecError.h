#pragma once
// Why a video's codec (or protection) keeps it from being imported. localizedDescription() is a
// plain sentence for people; what() names the case and its payload.

#include <exception>
#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class UnsupportedCodecError : public LocalizedError {
 public:
  enum class Kind { unknownCodec, vp9Unsupported, av1Unsupported, drmProtected, noVideoTrack };

  /// `fourCC` is the subtype's four-character text (CodecValidator::fourCCText).
  static UnsupportedCodecError unknownCodec(std::string fourCC) { return {Kind::unknownCodec, std::move(fourCC)}; }
  static UnsupportedCodecError vp9Unsupported() { return {Kind::vp9Unsupported, {}}; }
  static UnsupportedCodecError av1Unsupported() { return {Kind::av1Unsupported, {}}; }
  static UnsupportedCodecError drmProtected() { return {Kind::drmProtected, {}}; }
  static UnsupportedCodecError noVideoTrack() { return {Kind::noVideoTrack, {}}; }

  Kind kind() const { return kind_; }
  /// The four-character text of unknownCodec; empty otherwise.
  const std::string& codec() const { return codec_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "VideoEngine.UnsupportedCodecError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return debug_.c_str(); }

  bool operator==(const UnsupportedCodecError& o) const { return kind_ == o.kind_ && codec_ == o.codec_; }

 private:
  UnsupportedCodecError(Kind kind, std::string codec);
  Kind kind_;
  std::string codec_;
  std::string debug_;
};

}  // namespace kelvara
