#pragma once
// Description of linear PCM audio as the speech layer exchanges it. Plain value.

#include <cstdint>
#include <string>

namespace kelvara::platform {

/// The sample type of a stream's samples.
enum class SpeechSampleFormat {
  pcmInt16,    ///< signed 16-bit integers
  pcmFloat32,  ///< 32-bit floats, nominal range -1..1
  other,       ///< anything else (compressed, 24-bit, 64-bit float, ...)
};

struct SpeechAudioFormat {
  double sampleRate = 0;  ///< frames per second
  int channelCount = 0;
  SpeechSampleFormat commonFormat = SpeechSampleFormat::other;
  bool isInterleaved = true;

  bool operator==(const SpeechAudioFormat&) const = default;

  /// "16000 Hz, 1 ch, int16, interleaved", for logs and test output.
  std::string description() const;
};

}  // namespace kelvara::platform
