#pragma once
// Groups the utterances an UtteranceSegmenter finds into pieces that recognisers can work on
// at the same time.
//
// A piece closes after the first utterance that brings its utterances to at least
// targetSamples, however that utterance ended (in a pause, at the segmenter's soft or hard
// length limit), so speech without pauses long enough to end an utterance is still cut into
// pieces. Cutting there changes no result: every utterance is recognised on its own, and the
// only state carried from one to the next, the channel adaptation, is handed to each piece
// (SpeechPiece::adaptation). Every utterance of the stream is in exactly one piece, in order.
// Not thread-safe.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "Platform/Speech/internal/SpeechPiece.h"
#include "Platform/Speech/internal/UtteranceSegmenter.h"

namespace kelvara::platform::detail {

class SpeechPieceCutter final : public UtteranceSegmenter::Sink {
 public:
  explicit SpeechPieceCutter(std::int64_t targetSamples);

  void beginUtterance(std::int64_t firstSample) override;
  void utteranceAudio(std::span<const std::int16_t> samples) override;
  void endUtterance(UtteranceSegmenter::End how) override;

  /// Ends the stream (after the segmenter's finish()): the open piece, if it holds any
  /// utterance, closes.
  void finish();

  /// The oldest closed piece not yet taken, if any.
  std::optional<SpeechPiece> take();

 private:
  void close();

  std::int64_t targetSamples_;
  std::shared_ptr<SpeechPiece::Utterance> current_;
  SpeechPiece open_;
  std::int64_t openSamples_ = 0;
  std::deque<SpeechPiece> closed_;
  std::size_t nextIndex_ = 0;
};

}  // namespace kelvara::platform::detail
