#pragma once
// The speech recogniser over CMU PocketSphinx (5prealpha, as packaged by Debian).
//
// Supported locales are the ones SpeechModelRegistry finds installed (en_US on a stock Debian
// system with pocketsphinx-en-us). The preferred format is mono 16-bit PCM at the acoustic
// model's rate (16 kHz for en-US).
//
// Analysis: the audio is split into pause-delimited utterances by an energy-based segmenter
// (see internal/UtteranceSegmenter.h); each utterance is decoded on its own and yields one final
// result whose runs are its words (silences, fillers, sentence markers and pronunciation-variant
// suffixes such as "(2)" removed) with their times from the decoder's word segmentation (10 ms
// frames, seconds from the start of the file) and their posterior probability as confidence,
// separated by runs of one space. Partial hypotheses are never delivered. Cancellation is checked
// before every 4096-frame chunk; an utterance is at most 20 s long, so a cancelled analysis stops
// within one chunk plus the finishing of the current utterance.
//
// Decoders are expensive to build (about a second, most of it reading the language model), so
// idle ones are kept for reuse, at most two per model; each analysis uses its own decoder, so
// several analyses may run at once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Speech/SpeechModelRegistry.h"
#include "Platform/Speech/SpeechRecognitionService.h"

namespace kelvara::platform {

class PocketSphinxSpeechService final : public SpeechRecognitionService {
 public:
  explicit PocketSphinxSpeechService(SpeechModelRegistry registry);
  ~PocketSphinxSpeechService() override;

  std::optional<std::string> supportedLocale(std::string_view localeIdentifier) const override;
  std::vector<std::string> installedLocales() const override;
  std::unique_ptr<SpeechAssetInstallationRequest> assetInstallationRequest(const std::string& locale) const override;
  bool reserve(const std::string& locale) const override;
  std::optional<SpeechAudioFormat> bestAvailableAudioFormat(const std::string& locale) const override;
  void analyze(SpeechAudioFileReader& file, const std::string& locale, const AnalysisCallbacks& callbacks) const override;

  struct Decoder;

 private:
  std::unique_ptr<Decoder> acquireDecoder(const SpeechModel& model) const;
  void releaseDecoder(std::unique_ptr<Decoder> decoder) const;

  SpeechModelRegistry registry_;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<Decoder>> idle_;
};

}  // namespace kelvara::platform
