#pragma once
// Errors of the on-device speech transcription. localizedDescription() (also what()) is the
// text users see. Callers tell noSpeechDetected apart from every other failure by kind().

#include <exception>
#include <optional>
#include <string>

#include "Platform/Errors/Errors.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

class ASRError : public LocalizedError {
 public:
  enum class Kind {
    recognizerUnavailable,         ///< language
    transcriptionFailed,           ///< message
    modelDownloadFailed,           ///< message
    audioFileNotFound,
    noSpeechDetected,
    audioFormatNegotiationFailed,
    languageDetectionTimeout,
    transcriptionTimedOut,
  };

  static ASRError recognizerUnavailable(ContentLanguage language);
  static ASRError transcriptionFailed(std::string message);
  static ASRError modelDownloadFailed(std::string message);
  static ASRError audioFileNotFound() { return ASRError(Kind::audioFileNotFound); }
  static ASRError noSpeechDetected() { return ASRError(Kind::noSpeechDetected); }
  static ASRError audioFormatNegotiationFailed() { return ASRError(Kind::audioFormatNegotiationFailed); }
  static ASRError languageDetectionTimeout() { return ASRError(Kind::languageDetectionTimeout); }
  static ASRError transcriptionTimedOut() { return ASRError(Kind::transcriptionTimedOut); }

  Kind kind() const { return kind_; }
  /// recognizerUnavailable only.
  std::optional<ContentLanguage> language() const { return language_; }
  /// transcriptionFailed and modelDownloadFailed only.
  const std::string& message() const { return message_; }

  /// E.g. "No speech was detected in the audio."
  std::string localizedDescription() const override { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  explicit ASRError(Kind kind, std::optional<ContentLanguage> language = std::nullopt, std::string message = {});

  Kind kind_;
  std::optional<ContentLanguage> language_;
  std::string message_;
  std::string description_;
};

}  // namespace kelvara
