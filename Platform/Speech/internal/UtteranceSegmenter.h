#pragma once
// Splits a mono 16-bit PCM stream into pause-delimited utterances by frame energy.
//
// The stream is cut into 10 ms frames. A frame counts as speech when its energy lies more than
// relativeThresholdDb above the noise floor and above absoluteThresholdDb; the noise floor is the
// 10th percentile of the frame energies over the last five seconds, so it follows slow changes
// of background level without being pulled up by speech, and is taken as at most
// maxNoiseFloorDb, so audio that is loud from its first frame on (speech without a lead-in, or a
// steady loud sound) still counts as sound. An utterance begins when at least
// startSpeechFrames of the last startWindowFrames frames are speech, and its audio starts
// preRollFrames before that window so soft onsets are kept. It ends after endPauseFrames of
// non-speech; past softMaxFrames a shorter pause (softPauseFrames) ends it, and at hardMaxFrames
// it is cut regardless, which bounds the recogniser's work per utterance (and so the time a
// cancellation may wait for the utterance in progress).
//
// Feeding order is preserved exactly: every sample pushed while an utterance is open reaches the
// sink once, in order, and beginUtterance reports the index (in samples from the start of the
// stream) of the utterance's first sample. endUtterance says why the utterance ended: in a pause
// (its last frames are non-speech; past softMaxFrames that pause may be as short as
// softPauseFrames), at the length limit (possibly mid-word) or at the end of the stream. The
// reason is for the sink's information: the recogniser decodes every utterance alike and may
// start a new piece after any of them. Not thread-safe.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kelvara::platform::detail {

class UtteranceSegmenter {
 public:
  struct Config {
    double relativeThresholdDb = 12;
    double absoluteThresholdDb = -60;
    int noiseWindowFrames = 500;
    double noisePercentile = 0.10;
    double maxNoiseFloorDb = -35;
    int startWindowFrames = 10;
    int startSpeechFrames = 5;
    int preRollFrames = 25;
    int endPauseFrames = 50;
    int softMaxFrames = 1200;
    int softPauseFrames = 15;
    int hardMaxFrames = 2000;
  };

  enum class End {
    pause,        ///< after endPauseFrames of non-speech, or softPauseFrames past softMaxFrames
    lengthLimit,  ///< at hardMaxFrames, wherever that falls
    endOfStream,  ///< finish() with the utterance open
  };

  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void beginUtterance(std::int64_t firstSample) = 0;
    virtual void utteranceAudio(std::span<const std::int16_t> samples) = 0;
    virtual void endUtterance(End how) = 0;
  };

  UtteranceSegmenter(double sampleRate, Sink& sink) : UtteranceSegmenter(sampleRate, sink, Config{}) {}
  UtteranceSegmenter(double sampleRate, Sink& sink, Config config);

  /// Consumes samples (mono).
  void push(std::span<const std::int16_t> samples);
  /// Ends the stream: an open utterance is ended (a trailing partial frame is part of it).
  void finish();

  bool inUtterance() const { return inUtterance_; }

 private:
  static constexpr int kMinDb = -100;
  static constexpr int kBins = 101;  // -100 .. 0 dB in 1 dB steps

  void processFrame(const std::int16_t* frame);
  bool isSpeech(double energyDb);
  void endUtterance(End how);

  Sink& sink_;
  Config config_;
  std::size_t frameSamples_;
  std::vector<std::int16_t> partial_;
  std::int64_t samplesSeen_ = 0;  // index of the first sample of the next complete frame

  // Noise floor: histogram of the energies in the window, plus the window itself.
  std::vector<int> histogram_ = std::vector<int>(kBins, 0);
  std::deque<int> window_;

  bool inUtterance_ = false;
  std::deque<std::vector<std::int16_t>> preRoll_;  // recent frames while outside an utterance
  std::deque<bool> recentSpeech_;
  int recentSpeechCount_ = 0;
  int utteranceFrames_ = 0;
  int silenceRun_ = 0;
};

}  // namespace kelvara::platform::detail
