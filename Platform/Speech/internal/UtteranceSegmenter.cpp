/*
 * Cuts pushed samples into fixed frames, rates each against a tracked noise floor and reports
 * utterances to the sink. Outside an utterance, frames wait in the pre-roll until enough recent
 * ones are speech; inside one they go straight to the sink. The noise window runs on across
 * utterances, while the start window and run counters restart. finish() must follow the last push,
 * or an open utterance gets no end call.
 */
#include "Platform/Speech/internal/UtteranceSegmenter.h"

#include <algorithm>
#include <cmath>

namespace kelvara::platform::detail {

UtteranceSegmenter::UtteranceSegmenter(double sampleRate, Sink& sink, Config config)
    : sink_(sink), config_(config), frameSamples_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(sampleRate / 100)))) {
  partial_.reserve(frameSamples_);
}

void UtteranceSegmenter::push(std::span<const std::int16_t> samples) {
  std::size_t i = 0;
  // Frames may span pushes: with 160-sample frames, 100 samples held and 200 pushed, 60 complete
  // the held frame and 140 wait for the next push.
  if (!partial_.empty()) {
    const std::size_t take = std::min(frameSamples_ - partial_.size(), samples.size());
    partial_.insert(partial_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    i = take;
    if (partial_.size() < frameSamples_) return;
    processFrame(partial_.data());
    partial_.clear();
  }
  for (; i + frameSamples_ <= samples.size(); i += frameSamples_) processFrame(samples.data() + i);
  partial_.insert(partial_.end(), samples.begin() + static_cast<std::ptrdiff_t>(i), samples.end());
}

void UtteranceSegmenter::finish() {
  if (inUtterance_) {
    if (!partial_.empty()) sink_.utteranceAudio(partial_);
    endUtterance(End::endOfStream);
  }
  partial_.clear();
}

bool UtteranceSegmenter::isSpeech(double energyDb) {
  // Clamping keeps the index inside the histogram; -42.3 dB floors to -43 and lands in bin 57.
  const int bin = std::clamp(static_cast<int>(std::floor(energyDb)), kMinDb, 0) - kMinDb;
  window_.push_back(bin);
  ++histogram_[static_cast<std::size_t>(bin)];
  if (static_cast<int>(window_.size()) > config_.noiseWindowFrames) {
    --histogram_[static_cast<std::size_t>(window_.front())];
    window_.pop_front();
  }
  // With 500 frames the rank is floor(0.10 * 499) = 49, so the floor is the bin holding the 50th
  // quietest frame.
  const auto rank = static_cast<int>(std::floor(config_.noisePercentile * static_cast<double>(window_.size() - 1)));
  int seen = 0;
  int floorBin = 0;
  for (int b = 0; b < kBins; ++b) {
    seen += histogram_[static_cast<std::size_t>(b)];
    if (seen > rank) {
      floorBin = b;
      break;
    }
  }
  // A first frame at -20 dB is its own floor; capped at -35 it gives a threshold of -23, so the
  // frame still counts as speech.
  const double floorDb = std::min<double>(floorBin + kMinDb, config_.maxNoiseFloorDb);
  const double threshold = std::max(floorDb + config_.relativeThresholdDb, config_.absoluteThresholdDb);
  return energyDb > threshold;
}

void UtteranceSegmenter::processFrame(const std::int16_t* frame) {
  double sum = 0;
  for (std::size_t i = 0; i < frameSamples_; ++i) sum += static_cast<double>(frame[i]) * frame[i];
  const double meanSquare = sum / static_cast<double>(frameSamples_) / (32768.0 * 32768.0);
  const double energyDb = meanSquare > 0 ? 10 * std::log10(meanSquare) : kMinDb;
  const bool speech = isSpeech(energyDb);
  const std::int64_t frameStart = samplesSeen_;
  samplesSeen_ += static_cast<std::int64_t>(frameSamples_);

  if (inUtterance_) {
    sink_.utteranceAudio(std::span<const std::int16_t>(frame, frameSamples_));
    ++utteranceFrames_;
    silenceRun_ = speech ? 0 : silenceRun_ + 1;
    // Pauses are tested first, so a frame that meets both a pause and the hard limit reports a
    // pause.
    if (silenceRun_ >= config_.endPauseFrames ||
        (utteranceFrames_ >= config_.softMaxFrames && silenceRun_ >= config_.softPauseFrames)) {
      endUtterance(End::pause);
    } else if (utteranceFrames_ >= config_.hardMaxFrames) {
      endUtterance(End::lengthLimit);
    }
    return;
  }

  preRoll_.emplace_back(frame, frame + frameSamples_);
  if (static_cast<int>(preRoll_.size()) > config_.preRollFrames + config_.startWindowFrames) preRoll_.pop_front();
  recentSpeech_.push_back(speech);
  recentSpeechCount_ += speech ? 1 : 0;
  if (static_cast<int>(recentSpeech_.size()) > config_.startWindowFrames) {
    recentSpeechCount_ -= recentSpeech_.front() ? 1 : 0;
    recentSpeech_.pop_front();
  }
  if (recentSpeechCount_ < config_.startSpeechFrames) return;

  inUtterance_ = true;
  // The current frame is already in the pre-roll, hence the minus one: 35 frames of 160 samples
  // begin 5440 samples before frameStart.
  const std::int64_t first = frameStart - static_cast<std::int64_t>(preRoll_.size() - 1) * static_cast<std::int64_t>(frameSamples_);
  sink_.beginUtterance(first);
  for (const auto& f : preRoll_) sink_.utteranceAudio(f);
  utteranceFrames_ = static_cast<int>(preRoll_.size());
  silenceRun_ = speech ? 0 : 1;
  preRoll_.clear();
}

void UtteranceSegmenter::endUtterance(End how) {
  sink_.endUtterance(how);
  inUtterance_ = false;
  utteranceFrames_ = 0;
  silenceRun_ = 0;
  // Speech from the ended utterance must not count towards starting the next one.
  recentSpeech_.clear();
  recentSpeechCount_ = 0;
}

}  // namespace kelvara::platform::detail
