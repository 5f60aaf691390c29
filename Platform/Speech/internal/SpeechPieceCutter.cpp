/*
 * Gathers each utterance's audio in current_, moves it into the open piece when it ends, and
 * queues that piece once its samples reach the target. Begin, audio and end must come in that
 * order, since current_ holds an utterance only in between. Closed pieces leave through take()
 * oldest first.
 */
#include "Platform/Speech/internal/SpeechPieceCutter.h"

#include <utility>

namespace kelvara::platform::detail {

SpeechPieceCutter::SpeechPieceCutter(std::int64_t targetSamples) : targetSamples_(targetSamples) {}

void SpeechPieceCutter::beginUtterance(std::int64_t firstSample) {
  current_ = std::make_shared<SpeechPiece::Utterance>();
  current_->firstSample = firstSample;
}

void SpeechPieceCutter::utteranceAudio(std::span<const std::int16_t> samples) {
  current_->samples.insert(current_->samples.end(), samples.begin(), samples.end());
}

void SpeechPieceCutter::endUtterance(UtteranceSegmenter::End) {
  std::shared_ptr<const SpeechPiece::Utterance> done = std::move(current_);
  // Read now, because done is moved into the piece on the next line.
  const auto size = static_cast<std::int64_t>(done->samples.size());
  open_.utterances.push_back(std::move(done));
  open_.end = open_.utterances.back()->firstSample + size;
  openSamples_ += size;
  if (openSamples_ >= targetSamples_) close();
}

void SpeechPieceCutter::close() {
  open_.index = nextIndex_++;
  closed_.push_back(std::move(open_));
  // Moving leaves the old index and end behind, so a fresh piece replaces them.
  open_ = SpeechPiece{};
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
