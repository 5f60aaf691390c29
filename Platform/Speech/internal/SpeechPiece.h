#pragma once
// A run of consecutive utterances of one audio stream, recognised on its own, and the channel
// adaptation a recogniser starts it from: where a pass over the whole stream has it at the
// piece's first utterance. Plain value; the utterances are immutable and shared.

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

  /// A recogniser's cepstral-mean adaptation between utterances: the mean it subtracts, the
  /// running sum it updates the mean from and the number of frames in that sum.
  struct Adaptation {
    std::vector<float> mean;
    std::vector<float> sum;
    std::int32_t frames = 0;
  };

  std::size_t index = 0;  ///< 0, 1, 2, ... in stream order
  std::vector<std::shared_ptr<const Utterance>> utterances;  ///< in stream order
  /// Where the recogniser starts; none: the model's initial estimate (the start of the stream).
  std::shared_ptr<const Adaptation> adaptation;
  /// The stream sample where its last utterance ends.
  std::int64_t end = 0;
};

}  // namespace kelvara::platform::detail
