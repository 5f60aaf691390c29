#include "PipelineKit/PipelineError.h"

namespace kelvara {

PipelineError& PipelineError::finish() {
  description_ = localizedDescription();
  return *this;
}

PipelineError PipelineError::withVideo(Kind kind, VideoID id) {
  PipelineError e(kind);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::withText(Kind kind, std::string text) {
  PipelineError e(kind);
  e.text_ = std::move(text);
  return e.finish();
}

PipelineError PipelineError::jobNotFound(JobID id) {
  PipelineError e(Kind::jobNotFound);
  e.jobId_ = id;
  return e.finish();
}
PipelineError PipelineError::videoFileInaccessible(VideoID id) { return withVideo(Kind::videoFileInaccessible, id); }
PipelineError PipelineError::artifactMissing(std::string fileName, VideoID id) {
  PipelineError e(Kind::artifactMissing);
  e.text_ = std::move(fileName);
  e.videoId_ = id;
  return e.finish();
}
PipelineError PipelineError::audioExtractionFailed(std::string reason) {
  return withText(Kind::audioExtractionFailed, std::move(reason));
}
PipelineError PipelineError::transcriptLanguageMismatch(ContentLanguage selected, std::optional<ContentLanguage> detected) {
  PipelineError e(Kind::transcriptLanguageMismatch);
  e.selected_ = selected;
  e.detected_ = detected;
  return e.finish();
}
PipelineError PipelineError::candidateSelectionFailed(std::string reason) {
  return withText(Kind::candidateSelectionFailed, std::move(reason));
}
PipelineError PipelineError::batchVideoFailed(VideoID id) { return withVideo(Kind::batchVideoFailed, id); }
PipelineError PipelineError::busy(VideoID activeVideo) { return withVideo(Kind::busy, activeVideo); }
PipelineError PipelineError::corruptedData(std::string description) {
  return withText(Kind::corruptedData, std::move(description));
}
PipelineError PipelineError::jobAlreadyExists(VideoID id) { return withVideo(Kind::jobAlreadyExists, id); }
PipelineError PipelineError::artifactSchemaOutdated(std::string fileName) {
  return withText(Kind::artifactSchemaOutdated, std::move(fileName));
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
