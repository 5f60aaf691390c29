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
// separated by runs of one space. Partial hypotheses are never delivered. An utterance yields its
// words however it ended: after a long pause, after a short one past the segmenter's soft limit
// (fluent speech), or at its length limit, where the word it was cut in may be lost or misheard.
//
// Pieces and workers: the segmentation runs over the whole file in order on the analysing
// thread; the utterances are grouped into pieces of about Options::pieceSeconds of speech, each
// closed by the first utterance that brings it there, however that utterance ended (so speech
// whose pauses never end an utterance before the length limit is spread over the workers too),
// and up to Options::workers pieces are recognised at once, each by its own decoder, on
// WorkerPool::shared() (a single worker recognises them one after another on the analysing
// thread). Every utterance is recognised on its own; a decoder adapts its cepstral mean
// from utterance to utterance. With several workers one more decoder, on the analysing thread,
// follows that adaptation through the whole file (the acoustic front end only, about 3 % of the
// cost of recognising; see internal/PocketSphinxDecoder.h), and every piece's decoder starts from
// the state it had at the piece's first utterance. The results are therefore those of one
// uninterrupted pass whatever the number of workers, also next to the cuts: the same words and
// times, with confidences that may differ in the fourth decimal (the handed-over state is
// rounded differently from the one the decoder reaches itself); a file with less speech than
// one piece is recognised by one decoder alone.
//
// Delivery: on the analysing thread, in time order, each piece's results once it and all pieces
// before it are done; after each piece onAudioConsumed with the end of its last utterance, and at
// the end with the end of the file.
//
// Cancellation is checked before every 4096-frame chunk read from the file and, in every worker,
// before every chunk of about 4096 frames handed to its decoder; an utterance is at most 20 s
// long, so a cancelled analysis stops within one chunk plus the finishing of the utterance in
// progress, and when analyze() returns or throws no worker of it is still running.
//
// Decoders: about 90 MiB and 0.3 s to build each (see internal/PocketSphinxDecoder.h; the
// language model, dictionary and search graph cannot be shared between decoders that run at
// once), so an analysis holds up to one per worker while it runs, plus the one following the file
// when it has more than one piece and more than one worker. Idle decoders are kept for
// reuse, at most two per model; the others are freed when their analysis ends, and the idle
// ones by releaseIdleCaches() (Platform/Concurrency/IdleCaches.h) or releaseIdleDecoders().
// Several analyses may run at once, each with its own decoders.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Concurrency/IdleCaches.h"
#include "Platform/Speech/SpeechModelRegistry.h"
#include "Platform/Speech/SpeechRecognitionService.h"

namespace kelvara::platform {

namespace detail {
class PocketSphinxDecoder;
}

class PocketSphinxSpeechService final : public SpeechRecognitionService {
 public:
  struct Options {
    /// Decoders working on one file at once. 0: one per processor this process may use
    /// (usableProcessorCount()), but no more than keeps their memory within an eighth of the
    /// computer's and, with the decoder following the file, within decoderMemoryBudget (9
    /// workers). 1: the pieces are recognised one after another on the analysing thread.
    std::size_t workers = 0;
    /// Utterance audio per piece, in seconds; 0 means 30. Neither it nor the number of workers
    /// changes the results.
    double pieceSeconds = 0;
  };

  /// What the service's decoders are doing, for diagnostics and benchmarks.
  struct Statistics {
    std::size_t decodersBuilt = 0;      ///< since construction
    std::size_t decodersInUse = 0;      ///< now
    std::size_t peakDecodersInUse = 0;  ///< since construction
    std::size_t idleDecoders = 0;       ///< now
  };

  /// What the decoders of one analysis with the default number of workers hold at most, in
  /// bytes (at about 96 MiB a decoder).
  static constexpr std::uint64_t decoderMemoryBudget = 1ull << 30;

  explicit PocketSphinxSpeechService(SpeechModelRegistry registry) : PocketSphinxSpeechService(std::move(registry), Options{}) {}
  PocketSphinxSpeechService(SpeechModelRegistry registry, Options options);
  ~PocketSphinxSpeechService() override;

  std::optional<std::string> supportedLocale(std::string_view localeIdentifier) const override;
  std::vector<std::string> installedLocales() const override;
  std::unique_ptr<SpeechAssetInstallationRequest> assetInstallationRequest(const std::string& locale) const override;
  bool reserve(const std::string& locale) const override;
  std::optional<SpeechAudioFormat> bestAvailableAudioFormat(const std::string& locale) const override;
  void analyze(SpeechAudioFileReader& file, const std::string& locale, const AnalysisCallbacks& callbacks) const override;

  /// The number of pieces one analysis recognises at once (Options::workers resolved).
  std::size_t workers() const { return workers_; }
  Statistics statistics() const;
  /// Frees the decoders kept for reuse (those in use stay); the next analysis builds anew.
  void releaseIdleDecoders() const;

 private:
  class DecoderLease;
  std::unique_ptr<detail::PocketSphinxDecoder> acquireDecoder(const SpeechModel& model) const;
  void releaseDecoder(std::unique_ptr<detail::PocketSphinxDecoder> decoder, bool reusable) const;
  void analyzeInPieces(SpeechAudioFileReader& file, const SpeechModel& model, const AnalysisCallbacks& callbacks) const;

  SpeechModelRegistry registry_;
  std::size_t workers_;
  double pieceSeconds_;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<detail::PocketSphinxDecoder>> idle_;
  mutable Statistics statistics_;
  IdleCacheRegistration idleCache_;  // last: unregistered before the decoders go
};

}  // namespace kelvara::platform
