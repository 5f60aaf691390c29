#pragma once
// The pipeline module's errors. Each case carries its payload; cases the user sees carry their
// message (localizedDescription). Thrown as exceptions of this one class; callers switch on kind().

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "Platform/Errors/Errors.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

class PipelineError : public LocalizedError {
 public:
  enum class Kind {
    jobNotFound,
    videoFileInaccessible,
    artifactMissing,
    audioExtractionFailed,
    transcriptLanguageMismatch,
    candidateSelectionFailed,
    batchVideoFailed,
    busy,
    corruptedData,
    jobAlreadyExists,
    artifactSchemaOutdated,
    noSpeechDetected,
    candidateSelectionUnavailable,
    allClipsRenderFailed,
  };

  static PipelineError jobNotFound(JobID id);
  static PipelineError videoFileInaccessible(VideoID id);
  static PipelineError artifactMissing(std::string fileName, VideoID id);
  static PipelineError audioExtractionFailed(std::string reason);
  static PipelineError transcriptLanguageMismatch(ContentLanguage selected, std::optional<ContentLanguage> detected);
  static PipelineError candidateSelectionFailed(std::string reason);
  static PipelineError batchVideoFailed(VideoID id);
  static PipelineError busy(VideoID activeVideo);
  static PipelineError corruptedData(std::string description);
  static PipelineError jobAlreadyExists(VideoID id);
  static PipelineError artifactSchemaOutdated(std::string fileName);
  static PipelineError noSpeechDetected();
  static PipelineError candidateSelectionUnavailable();
  static PipelineError allClipsRenderFailed();

  Kind kind() const { return kind_; }

  /// Payloads (present for the cases that carry them).
  const std::optional<JobID>& jobId() const { return jobId_; }
  const std::optional<VideoID>& videoId() const { return videoId_; }
  /// The file name, reason or description the case carries.
  const std::string& text() const { return text_; }
  ContentLanguage selectedLanguage() const { return selected_; }
  const std::optional<ContentLanguage>& detectedLanguage() const { return detected_; }

  /// The user-facing text, or nullopt for cases that have none of their own.
  std::optional<std::string> userMessage() const;
  /// The user text, or for the cases without one a plain sentence of what happened and what to
  /// do (never a payload).
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "PipelineKit.PipelineError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }
  /// The case and its payload, e.g. PipelineError.artifactMissing("audio.m4a", <video id>).
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const PipelineError& other) const;

 private:
  explicit PipelineError(Kind kind) : kind_(kind) {}
  // The finished error of a case whose only payload is a video / a text.
  static PipelineError withVideo(Kind kind, VideoID id);
  static PipelineError withText(Kind kind, std::string text);
  PipelineError& finish();
  std::string debugDescription() const;

  Kind kind_;
  std::optional<JobID> jobId_;
  std::optional<VideoID> videoId_;
  std::string text_;
  ContentLanguage selected_{};
  std::optional<ContentLanguage> detected_;
  std::string description_;
};

}  // namespace kelvara
