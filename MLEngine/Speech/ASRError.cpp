/*
 * Gives each speech error its user text, made once at construction from the kind and the value
 * that kind carries. localizedDescription() and what() both read this stored text.
 */
#include "MLEngine/Speech/ASRError.h"

#include <utility>

namespace kelvara {

namespace {

std::string describe(ASRError::Kind kind, std::optional<ContentLanguage> language, const std::string& message) {
  using Kind = ASRError::Kind;
  switch (kind) {
    case Kind::recognizerUnavailable:
      // Dereferences language unchecked, so this kind must carry one. The constructor is private
      // and the factory takes a plain ContentLanguage, which ensures it.
      return "Speech recognition isn't available for " + std::string(displayName(*language)) +
             " on this computer.";
    case Kind::transcriptionFailed: return "Transcription failed: " + message;
    case Kind::modelDownloadFailed: return "The speech model couldn't be downloaded (" + message + ").";
    case Kind::audioFileNotFound: return "The audio file for transcription couldn't be found.";
    case Kind::noSpeechDetected: return "No speech was detected in the audio.";
    case Kind::audioFormatNegotiationFailed: return "The audio format couldn't be prepared for transcription.";
    case Kind::languageDetectionTimeout: return "Language detection timed out.";
    case Kind::transcriptionTimedOut: return "Transcription timed out.";
  }
  return {};
}

}  // namespace

// describe() reads the members because the message parameter has already been moved from. Members
// are initialised in declaration order, so description_ must stay declared after the other three.
ASRError::ASRError(Kind kind, std::optional<ContentLanguage> language, std::string message)
    : kind_(kind), language_(language), message_(std::move(message)), description_(describe(kind_, language_, message_)) {}

ASRError ASRError::recognizerUnavailable(ContentLanguage language) { return ASRError(Kind::recognizerUnavailable, language); }

ASRError ASRError::transcriptionFailed(std::string message) {
  return ASRError(Kind::transcriptionFailed, std::nullopt, std::move(message));
}

ASRError ASRError::modelDownloadFailed(std::string message) {
  return ASRError(Kind::modelDownloadFailed, std::nullopt, std::move(message));
}

}  // namespace kelvara
