#pragma once
// The one implementation of MLEngineProviding: speech to ASRRouter, the language probe to
// SpokenLanguageDetector, per-clip face sampling to VisionAnalyzerService (0.1 s interval), and
// the language-model client handed out as given. A copyable value without mutable state; copies
// may be used from any threads at once.

#include <memory>

#include "MLEngine/MLEngineProviding.h"
#include "MLEngine/Speech/ASRRouter.h"
#include "MLEngine/Vision/VisionAnalyzerService.h"

namespace kelvara {

class MLEngineFacade final : public MLEngineProviding {
 public:
  /// Face sampling interval through the facade, in seconds.
  static constexpr double visionSamplingInterval = 0.1;

  ASRRouter asrRouter;
  VisionAnalyzerService visionAnalyzer;

  /// The speech router over the system's recogniser; `asrRouter` may be replaced (tests).
  MLEngineFacade(VisionAnalyzerService visionAnalyzer, std::shared_ptr<LLMServiceProviding> llmService,
                 ASRRouter asrRouter = ASRRouter());

  std::vector<TranscriptSegment> transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                            const SpeechTranscriberASR::ProgressHandler& progress) const override;
  /// VisionAnalyzerService::analyze with an interval of 0.1 s.
  CandidateVisionAnalysis analyzeCandidate(const std::filesystem::path& videoURL, double start,
                                           double end) const override;
  std::optional<ContentLanguage> detectLanguage(const std::filesystem::path& audioURL) const override;
  /// A copy of the client given at construction (none included).
  std::shared_ptr<LLMServiceProviding> llmService() const override { return llmService_; }

 private:
  std::shared_ptr<LLMServiceProviding> llmService_;
};

}  // namespace kelvara
