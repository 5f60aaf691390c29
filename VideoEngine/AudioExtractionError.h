#pragma once
// Why an audio extraction failed. localizedDescription() is a plain sentence for people; what()
// names the case and its payload.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class AudioExtractionError : public LocalizedError {
 public:
  enum class Kind { readerInitFailed, writerInitFailed, extractionFailed, noAudioTrack, cancelled };

  static AudioExtractionError readerInitFailed(std::string text) { return {Kind::readerInitFailed, std::move(text)}; }
  static AudioExtractionError writerInitFailed(std::string text) { return {Kind::writerInitFailed, std::move(text)}; }
  static AudioExtractionError extractionFailed(std::string text) { return {Kind::extractionFailed, std::move(text)}; }
  static AudioExtractionError noAudioTrack() { return {Kind::noAudioTrack, {}}; }
  static AudioExtractionError cancelled() { return {Kind::cancelled, {}}; }

  Kind kind() const { return kind_; }
  /// The text carried by the first three cases; empty otherwise.
  const std::string& text() const { return text_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "VideoEngine.AudioExtractionError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  /// The cancelled case reports a cancellation: callers that stop on cancellation see it as one.
  bool isCancellation() const noexcept override { return kind_ == Kind::cancelled; }
  const char* what() const noexcept override { return debug_.c_str(); }

  bool operator==(const AudioExtractionError& o) const { return kind_ == o.kind_ && text_ == o.text_; }

 private:
  AudioExtractionError(Kind kind, std::string text);
  Kind kind_;
  std::string text_;
  std::string debug_;
};

}  // namespace kelvara
