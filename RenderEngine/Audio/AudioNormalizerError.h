#pragma once
// Why audio could not be normalised. localizedDescription() is a plain sentence for people;
// what() names the case and its text, which for the first three is the media library's account
// of the failure ("unknown" when it gave none).

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara {

class AudioNormalizerError : public LocalizedError {
 public:
  enum class Kind { readerStartFailed, writerStartFailed, writeFailed, noAudioTrack, silentAudio };

  static AudioNormalizerError readerStartFailed(std::string text) { return {Kind::readerStartFailed, std::move(text)}; }
  static AudioNormalizerError writerStartFailed(std::string text) { return {Kind::writerStartFailed, std::move(text)}; }
  static AudioNormalizerError writeFailed(std::string text) { return {Kind::writeFailed, std::move(text)}; }
  static AudioNormalizerError noAudioTrack() { return {Kind::noAudioTrack, {}}; }
  static AudioNormalizerError silentAudio() { return {Kind::silentAudio, {}}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.AudioNormalizerError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  const char* what() const noexcept override { return what_.c_str(); }
  bool operator==(const AudioNormalizerError& o) const { return kind_ == o.kind_ && text_ == o.text_; }

 private:
  AudioNormalizerError(Kind kind, std::string text);
  Kind kind_;
  std::string text_;
  std::string what_;
};

}  // namespace kelvara
