/*
 * Builds the two texts of an audio levelling error: a diagnostic one, composed once at
 * construction, and a sentence for people, chosen on each call. The library's account goes into
 * the diagnostic text alone.
 */
#include "RenderEngine/Audio/AudioNormalizerError.h"

#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

// The text is stored in what_ because what() hands out a pointer into it, which must outlive the
// call. The body reads text_, as the parameter has already been moved from.
AudioNormalizerError::AudioNormalizerError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  switch (kind_) {
    case Kind::readerStartFailed: what_ = "AudioNormalizerError.readerStartFailed(\"" + text_ + "\")"; break;
    case Kind::writerStartFailed: what_ = "AudioNormalizerError.writerStartFailed(\"" + text_ + "\")"; break;
    case Kind::writeFailed: what_ = "AudioNormalizerError.writeFailed(\"" + text_ + "\")"; break;
    case Kind::noAudioTrack: what_ = "AudioNormalizerError.noAudioTrack"; break;
    case Kind::silentAudio: what_ = "AudioNormalizerError.silentAudio"; break;
  }
}

std::string AudioNormalizerError::localizedDescription() const {
  switch (kind_) {
    case Kind::readerStartFailed:
      return "The video’s sound could not be read: the file may be damaged. Try another copy of it.";
    // Both writing failures share one sentence; kind() and what() still tell them apart.
    case Kind::writerStartFailed:
    case Kind::writeFailed:
      return std::string("Kelvara could not write the clip’s sound.") + render_engine::kCheckSpaceThenRetry;
    case Kind::noAudioTrack: return "This video has no sound track, so there is no sound to level.";
    case Kind::silentAudio: return "This video’s sound is silent, so there is no sound to level.";
  }
  // Reached only when kind_ holds a value outside the enum.
  return platform::genericErrorDescription("");
}

}  // namespace kelvara
