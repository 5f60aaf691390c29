#include "PipelineKit/PipelineError.h"

namespace kelvara {

PipelineError& PipelineError::finish() {
  description_ = localizedDescription();
  return *this;
}

PipelineError PipelineError::jobNotFound(JobID id) {
  PipelineError e(Kind::jobNotFound);
  e.jobId_ = id;
  return e.finish();
}
PipelineError PipelineError::videoFileInaccessible(VideoID id) {
  PipelineError e(Kind::videoFileInaccessible);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::artifactMissing(std::string fileName, VideoID id) {
  PipelineError e(Kind::artifactMissing);
  e.text_ = std::move(fileName);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::audioExtractionFailed(std::string reason) {
  PipelineError e(Kind::audioExtractionFailed);
  e.text_ = std::move(reason);
  return e.finish();
}
PipelineError PipelineError::transcriptLanguageMismatch(ContentLanguage selected, std::optional<ContentLanguage> detected) {
  PipelineError e(Kind::transcriptLanguageMismatch);
  e.selected_ = selected;
  e.detected_ = detected;
  return e.finish();
}
PipelineError PipelineError::candidateSelectionFailed(std::string reason) {
  PipelineError e(Kind::candidateSelectionFailed);
  e.text_ = std::move(reason);
  return e.finish();
}
PipelineError PipelineError::batchVideoFailed(VideoID id) {
  PipelineError e(Kind::batchVideoFailed);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::busy(VideoID activeVideo) {
  PipelineError e(Kind::busy);
  e.videoId_ = activeVideo;
  return e.finish();
}
PipelineError PipelineError::corruptedData(std::string description) {
  PipelineError e(Kind::corruptedData);
  e.text_ = std::move(description);
  return e.finish();
}
PipelineError PipelineError::jobAlreadyExists(VideoID id) {
  PipelineError e(Kind::jobAlreadyExists);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::artifactSchemaOutdated(std::string fileName) {
  PipelineError e(Kind::artifactSchemaOutdated);
  e.text_ = std::move(fileName);
  return e.finish();
}
PipelineError PipelineError::noSpeechDetected() { return PipelineError(Kind::noSpeechDetected).finish(); }
PipelineError PipelineError::candidateSelectionUnavailable() {
  return PipelineError(Kind::candidateSelectionUnavailable).finish();
}
PipelineError PipelineError::allClipsRenderFailed() { return PipelineError(Kind::allClipsRenderFailed).finish(); }

std::optional<std::string> PipelineError::userMessage() const {
  switch (kind_) {
    case Kind::transcriptLanguageMismatch:
      if (detected_) {
        return "This video sounds like " + std::string(displayName(*detected_)) + ", but it was analyzed as " +
               std::string(displayName(selected_)) + ". Re-analyze with the correct language.";
      }
      return "The transcript looks invalid for the selected language (" + std::string(displayName(selected_)) +
             "). Re-analyze with the correct content language.";
    case Kind::candidateSelectionFailed:
      return "AI clip selection failed (" + text_ + "). Please try again.";
    case Kind::busy:
      return std::string("Another video is still being processed. Pause or let it finish before starting a new one.");
    case Kind::noSpeechDetected:
      return std::string(
          "No speech was detected in this video. If it has spoken audio, check the selected content language.");
    case Kind::candidateSelectionUnavailable:
      return std::string("AI clip selection is unavailable. Check your internet connection and try again.");
    default:
      return std::nullopt;
  }
}

std::string PipelineError::localizedDescription() const {
  if (auto message = userMessage()) return *message;
  // Generic descriptions for the cases without a user text; they name the case and payload so
  // a stored job error message stays useful for diagnosis.
  switch (kind_) {
    case Kind::jobNotFound: return "The operation couldn’t be completed. (job not found: " + jobId_->uuidString() + ")";
    case Kind::videoFileInaccessible:
      return "The operation couldn’t be completed. (video file inaccessible: " + videoId_->uuidString() + ")";
    case Kind::artifactMissing: return "The operation couldn’t be completed. (artifact missing: " + text_ + ")";
    case Kind::audioExtractionFailed: return "The operation couldn’t be completed. (audio extraction failed: " + text_ + ")";
    case Kind::batchVideoFailed:
      return "The operation couldn’t be completed. (batch video failed: " + videoId_->uuidString() + ")";
    case Kind::corruptedData: return "The operation couldn’t be completed. (corrupted data: " + text_ + ")";
    case Kind::jobAlreadyExists:
      return "The operation couldn’t be completed. (job already exists for video " + videoId_->uuidString() + ")";
    case Kind::artifactSchemaOutdated: return "The operation couldn’t be completed. (artifact outdated: " + text_ + ")";
    case Kind::allClipsRenderFailed: return "The operation couldn’t be completed. (all clips failed to render)";
    default: return "The operation couldn’t be completed.";
  }
}

bool PipelineError::operator==(const PipelineError& other) const {
  return kind_ == other.kind_ && jobId_ == other.jobId_ && videoId_ == other.videoId_ && text_ == other.text_ &&
         selected_ == other.selected_ && detected_ == other.detected_;
}

}  // namespace kelvara
