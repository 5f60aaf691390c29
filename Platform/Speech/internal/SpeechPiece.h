#pragma once
// A run of consecutive utterances of one audio stream, recognised on its own, plus the
// utterances just before it (its context) that a recogniser listens to first, without
// recognising them, so that its channel adaptation starts where a pass over the whole stream
// would have it. Plain value; the utterances are immutable and shared with neighbouring pieces.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvara::platform::detail {

struct SpeechPiece {
  struct Utterance {
    std::int64_t firstSample = 0;        ///< index in the stream of its first sample
    std::vector<std::int16_t> samples;   ///< mono 16-bit PCM
  };

  std::size_t index = 0;  ///< 0, 1, 2, ... in stream order
  std::vector<std::shared_ptr<const Utterance>> context;     ///< in stream order, ends where the piece begins
  std::vector<std::shared_ptr<const Utterance>> utterances;  ///< in stream order
  /// The stream sample where its last utterance ends.
  std::int64_t end = 0;
};

}  // namespace kelvara::platform::detail
