#include "RenderEngine/Audio/AudioNormalizerError.h"

#include "RenderEngine/internal/ErrorText.h"

namespace kelvara {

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
  return render_engine::genericDescription("AudioNormalizerError", static_cast<int>(kind_));
}

}  // namespace kelvara
