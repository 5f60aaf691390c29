#pragma once
// One PocketSphinx decoder over one installed model, and the recognition of utterances with it.
//
// Building one reads the whole model (about 0.3 s and 90 MiB, most of it the language model,
// the dictionary and the search graph built from them); builds are serialised process-wide
// because the library's initialisation writes process-wide settings. The acoustic model files
// are memory-mapped, so their pages are shared between decoders; nothing else can be: the
// trie language model keeps its lookup cache inside the model, so one model object may not be
// searched by two decoders at once.
//
// A decoder adapts its cepstral mean from utterance to utterance. adaptation() reads where it
// stands, setAdaptation() puts it there (a decoder of the same model then goes on exactly as the
// one it was read from), resetAdaptation() returns it to the model's initial estimate, counted as
// a few seconds already heard (where every analysis starts). adaptTo() moves it on over audio
// exactly as recognising that audio would, but searches it with a one-word grammar instead of
// the language model (about 3 % of the cost of recognising it).
//
// recognise() decodes utterances one by one and gives each one's result (see
// PocketSphinxSpeechService.h for its form), skipping utterances without words; one that ends
// without a long pause, even mid-word, still gives its words (see the search's settings in the
// .cpp). Times are seconds from the start of the file. After an exception from recognise() or
// adaptTo() (cancellation included) the utterance in progress has been closed, but the
// decoder's adaptation is half-way: destroy it rather than reuse it. Not thread-safe: one
// thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Speech/SpeechModelRegistry.h"
#include "Platform/Speech/SpeechRecognitionService.h"
#include "Platform/Speech/internal/SpeechPiece.h"

namespace kelvara::platform::detail {

class PocketSphinxDecoder {
 public:
  /// Throws SpeechRecognitionError when the model cannot be loaded.
  explicit PocketSphinxDecoder(const SpeechModel& model);
  ~PocketSphinxDecoder();
  PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
  PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

  /// Identifies the model: decoders with equal keys are interchangeable.
  static std::string modelKey(const SpeechModel& model);
  const std::string& key() const { return key_; }

  SpeechPiece::Adaptation adaptation() const;
  void setAdaptation(const SpeechPiece::Adaptation& adaptation);
  void resetAdaptation();
  void adaptTo(std::span<const std::shared_ptr<const SpeechPiece::Utterance>> utterances);

  /// Decodes the utterances in order (their sample indices count from the file frame
  /// streamStart); each result goes to onResult. Checks cancellation (kelvara::checkCancellation)
  /// before every chunk of audio it hands to the library.
  void recognise(std::span<const std::shared_ptr<const SpeechPiece::Utterance>> utterances, std::int64_t streamStart,
                 const std::function<void(SpeechResult&&)>& onResult);

 private:
  struct Library;
  void beginUtterance(std::int64_t firstFileFrame);
  void utteranceAudio(std::span<const std::int16_t> samples);
  void flush();
  /// Hands one utterance to the library chunk by chunk, as the segmenter does, and ends it.
  void feed(const SpeechPiece::Utterance& utterance, std::int64_t streamStart);
  std::optional<SpeechResult> result();
  double secondsAt(std::int64_t frame) const;

  std::string key_;
  std::unique_ptr<Library> lib_;
  double sampleRate_ = 16000;
  std::int32_t samplesPerFrame_ = 160;
  std::vector<std::int16_t> pending_;
  std::int64_t firstFrame_ = 0;
};

}  // namespace kelvara::platform::detail
