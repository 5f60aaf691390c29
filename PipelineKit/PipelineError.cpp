/*
 * Builds error values through named factories and turns them into three texts. A factory sets the
 * kind, fills the payload that kind needs and calls finish(), which freezes the diagnostic text
 * that what() returns. userMessage() and localizedDescription() are instead worked out from the
 * kind on each call, the second falling back to its own sentences when the first has none. A new
 * kind therefore needs a factory, a diagnostic case and a sentence in one of the two user texts.
 */
#include "PipelineKit/PipelineError.h"

namespace kelvara {

// Must run after the payload is set: debugDescription() dereferences the optional ids, and later
// changes would not reach the stored text. Storing it lets what() hand out a pointer that lives as
// long as the error and build no string inside a noexcept call.
PipelineError& PipelineError::finish() {
  description_ = debugDescription();
  return *this;
}

// Only for kinds whose diagnostic case reads videoId_ and nothing else; a kind that also reads
// jobId_ would dereference an empty optional in finish().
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
// An empty `detected` is a valid input, meaning that no other language can be named; it selects a
// different user message and prints as "nil" in the diagnostic text.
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
// The id is that of the video occupying the pipeline, not of the one being refused. It shows up in
// what() and videoId(), while the user message speaks only of "another video".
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

// Returns nullopt rather than a generic sentence, so callers can tell a kind with its own message
// from one that merely has the fallback in localizedDescription().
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
      // The reason passed to the factory is shown to the user word for word, so it has to be
      // readable text.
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

// Asks userMessage() first, so the switch below lists just the kinds that returned nullopt there.
// Moving a kind's text into userMessage() makes its sentence here unreachable.
std::string PipelineError::localizedDescription() const {
  if (auto message = userMessage()) return *message;
  switch (kind_) {
    case Kind::jobNotFound: return "This video’s processing job no longer exists. Start processing the video again.";
    case Kind::videoFileInaccessible:
      return "The video file can’t be found or read. If it was moved or renamed, add it to the library again.";
    // A missing file and an outdated one share a sentence because the remedy is the same; what()
    // still tells them apart and names the file.
    case Kind::artifactMissing:
    case Kind::artifactSchemaOutdated:
      return "This video’s saved analysis is missing, damaged or from another version of Kelvara. Process the video "
             "again.";
    case Kind::audioExtractionFailed:
      return "Part of the video’s sound could not be prepared for transcription. Try processing the video again.";
    case Kind::batchVideoFailed: return "This video could not be processed. Open it to see why, then try again.";
    case Kind::corruptedData:
      return "Kelvara could not use this video’s saved data. Try again; if it keeps happening, process the video again.";
    case Kind::jobAlreadyExists:
      return "This video already has an unfinished processing job. Resume that job instead of starting a new one.";
    case Kind::allClipsRenderFailed:
      return "All clips failed to render. Check that the disk has free space, then try again.";
    // Every current kind is handled before this point; it catches one added later without a text.
    default: return "The operation couldn’t be completed.";
  }
}

// Dereferences the ids without checking them, relying on the private constructor: each kind comes
// from a factory that has already filled what its case reads.
std::string PipelineError::debugDescription() const {
  // The case and its payload, so a log line says what failed.
  switch (kind_) {
    case Kind::jobNotFound: return "PipelineError.jobNotFound(" + jobId_->uuidString() + ")";
    case Kind::videoFileInaccessible: return "PipelineError.videoFileInaccessible(" + videoId_->uuidString() + ")";
    case Kind::artifactMissing:
      return "PipelineError.artifactMissing(\"" + text_ + "\", " + videoId_->uuidString() + ")";
    case Kind::audioExtractionFailed: return "PipelineError.audioExtractionFailed(\"" + text_ + "\")";
    case Kind::transcriptLanguageMismatch:
      return "PipelineError.transcriptLanguageMismatch(selected: " + std::string(toRaw(selected_)) +
             ", detected: " + (detected_ ? std::string(toRaw(*detected_)) : std::string("nil")) + ")";
    case Kind::candidateSelectionFailed: return "PipelineError.candidateSelectionFailed(\"" + text_ + "\")";
    case Kind::batchVideoFailed: return "PipelineError.batchVideoFailed(" + videoId_->uuidString() + ")";
    case Kind::busy: return "PipelineError.busy(" + videoId_->uuidString() + ")";
    case Kind::corruptedData: return "PipelineError.corruptedData(\"" + text_ + "\")";
    case Kind::jobAlreadyExists: return "PipelineError.jobAlreadyExists(" + videoId_->uuidString() + ")";
    case Kind::artifactSchemaOutdated: return "PipelineError.artifactSchemaOutdated(\"" + text_ + "\")";
    case Kind::noSpeechDetected: return "PipelineError.noSpeechDetected";
    case Kind::candidateSelectionUnavailable: return "PipelineError.candidateSelectionUnavailable";
    case Kind::allClipsRenderFailed: return "PipelineError.allClipsRenderFailed";
  }
  // No default above, so compilers that warn about unhandled enumerators can point out a new kind;
  // this return covers values outside the enum.
  return "PipelineError";
}

// description_ is left out because it is derived from the fields compared here.
bool PipelineError::operator==(const PipelineError& other) const {
  return kind_ == other.kind_ && jobId_ == other.jobId_ && videoId_ == other.videoId_ && text_ == other.text_ &&
         selected_ == other.selected_ && detected_ == other.detected_;
}

}  // namespace kelvara
