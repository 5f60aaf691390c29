/*
 * Logs the language's raw value, then forwards to the held transcriber; logging comes first, so it
 * happens even when transcription throws.
 */
#include "MLEngine/Speech/ASRRouter.h"

#include "SharedModels/KelvaraLog.h"

namespace kelvara {

std::vector<TranscriptSegment> ASRRouter::transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                                     const SpeechTranscriberASR::ProgressHandler& progress) const {
  KelvaraLog::mlEngine().info("Transcribing language=%{public}s", std::string(toRaw(language)));
  return transcriber_.transcribe(audioURL, language, progress);
}

}  // namespace kelvara
