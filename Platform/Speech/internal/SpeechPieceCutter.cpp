#include "Platform/Speech/internal/SpeechPieceCutter.h"

#include <utility>

namespace kelvara::platform::detail {

SpeechPieceCutter::SpeechPieceCutter(std::int64_t targetSamples, std::int64_t contextSamples)
    : targetSamples_(targetSamples), contextSamples_(contextSamples) {}

void SpeechPieceCutter::beginUtterance(std::int64_t firstSample) {
  current_ = std::make_shared<SpeechPiece::Utterance>();
  current_->firstSample = firstSample;
}

void SpeechPieceCutter::utteranceAudio(std::span<const std::int16_t> samples) {
  current_->samples.insert(current_->samples.end(), samples.begin(), samples.end());
}

void SpeechPieceCutter::endUtterance(UtteranceSegmenter::End how) {
  std::shared_ptr<const SpeechPiece::Utterance> done = std::move(current_);
  const auto size = static_cast<std::int64_t>(done->samples.size());
  open_.utterances.push_back(done);
  open_.end = done->firstSample + size;
  openSamples_ += size;

  // The context of the next piece: the shortest run of latest utterances that holds enough audio.
  recent_.push_back(done);
  recentSamples_ += size;
  while (recent_.size() > 1 && recentSamples_ - static_cast<std::int64_t>(recent_.front()->samples.size()) >= contextSamples_) {
    recentSamples_ -= static_cast<std::int64_t>(recent_.front()->samples.size());
    recent_.pop_front();
  }

  if (how == UtteranceSegmenter::End::pause && openSamples_ >= targetSamples_) close();
}

void SpeechPieceCutter::close() {
  open_.index = nextIndex_++;
  closed_.push_back(std::move(open_));
  open_ = SpeechPiece{};
  open_.context.assign(recent_.begin(), recent_.end());
  openSamples_ = 0;
}

void SpeechPieceCutter::finish() {
  if (!open_.utterances.empty()) close();
}

std::optional<SpeechPiece> SpeechPieceCutter::take() {
  if (closed_.empty()) return std::nullopt;
  SpeechPiece piece = std::move(closed_.front());
  closed_.pop_front();
  return piece;
}

}  // namespace kelvara::platform::detail
