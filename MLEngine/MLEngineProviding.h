#pragma once
// The on-device speech and vision work and the cloud language-model client, as the pipeline
// reaches them. Every operation blocks its caller (run it on a worker thread) and may be called
// from several threads at once; failures are the components' own errors, unchanged.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "MLEngine/Vision/CandidateVisionAnalysis.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

class MLEngineProviding {
 public:
  virtual ~MLEngineProviding() = default;

  /// The audio file's transcript in `language` (see SpeechTranscriberASR); progress, when given,
  /// is called on a background thread with the fraction done.
  virtual std::vector<TranscriptSegment> transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                                    const SpeechTranscriberASR::ProgressHandler& progress) const = 0;
  /// Face samples over [start, end) seconds of the video.
  virtual CandidateVisionAnalysis analyzeCandidate(const std::filesystem::path& videoURL, double start,
                                                   double end) const = 0;
  /// english, chinese, or none (see SpokenLanguageDetector).
  virtual std::optional<ContentLanguage> detectLanguage(const std::filesystem::path& audioURL) const = 0;
  /// The cloud language-model client, or none.
  virtual std::shared_ptr<LLMServiceProviding> llmService() const = 0;
};

}  // namespace kelvara
