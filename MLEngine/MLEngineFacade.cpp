/*
 * Forwards each engine operation to the component that does the work, adding only the fixed
 * face-sampling interval. Transcription and language detection both use the transcriber inside
 * asrRouter, so replacing that public member changes both.
 */
#include "MLEngine/MLEngineFacade.h"

#include "MLEngine/Speech/SpokenLanguageDetector.h"

namespace kelvara {

MLEngineFacade::MLEngineFacade(VisionAnalyzerService visionAnalyzer, std::shared_ptr<LLMServiceProviding> llmService,
                               ASRRouter asrRouter)
    : asrRouter(std::move(asrRouter)), visionAnalyzer(std::move(visionAnalyzer)), llmService_(std::move(llmService)) {}

std::vector<TranscriptSegment> MLEngineFacade::transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                                          const SpeechTranscriberASR::ProgressHandler& progress) const {
  return asrRouter.transcribe(audioURL, language, progress);
}

CandidateVisionAnalysis MLEngineFacade::analyzeCandidate(const std::filesystem::path& videoURL, double start,
                                                         double end) const {
  return visionAnalyzer.analyze(videoURL, start, end, visionSamplingInterval);
}

std::optional<ContentLanguage> MLEngineFacade::detectLanguage(const std::filesystem::path& audioURL) const {
  // The detector is a temporary built for each call around the router's transcriber, so
  // ASRRouter::transcribe and its log line are not involved.
  return SpokenLanguageDetector(asrRouter.transcriber()).detectLanguage(audioURL);
}

}  // namespace kelvara
