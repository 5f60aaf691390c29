#include "PipelineKit/Passes/IngestPass.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "PipelineKit/Passes/internal/UnfinishedWrites.h"
#include "PipelineKit/Storage/BookmarkResolver.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

std::string_view IngestPass::progressLabel(IngestSubStep step) {
  switch (step) {
    case IngestSubStep::importingVideo: return "Loading your video\u2026";
    case IngestSubStep::extractingFullAudio: return "Separating the sound\u2026";
    case IngestSubStep::writingArtifact: return "Getting things ready\u2026";
  }
  return {};
}

Json IngestPass::Output::toJson() const {
  return Json{{"schemaVersion", schemaVersion}, {"videoId", videoId}, {"metadata", metadata.toJson()}, {"audioPath", audioPath}};
}

IngestPass::Output IngestPass::Output::fromJson(const Json& j) {
  Output o;
  o.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  o.videoId = json::require<std::string>(j, "videoId");
  o.metadata = json::require<VideoMetadata>(j, "metadata");
  o.audioPath = json::require<std::string>(j, "audioPath");
  return o;
}

IngestPass::Output IngestPass::run(const LibraryVideo& video, const VideoEngineProviding& videoEngine,
                                   const ArtifactStore& artifactStore, const SubStepHandler& onSubStep) {
  const auto& log = pipelineLog();
  const std::string videoText = video.id.uuidString();
  auto report = [&](IngestSubStep step) {
    if (onSubStep) onSubStep(step);
  };

  log.info("Pass 1 [Ingest] starting for video %s", videoText);
  const std::filesystem::path source = BookmarkResolver::resolve(video);

  report(IngestSubStep::importingVideo);
  // Only the media facts are kept; the fresh id, bookmark and identity of this import are not.
  const VideoMetadata metadata = platform::translatingCancellation([&] { return videoEngine.importVideo(source).metadata; });
  log.info("Imported: %.*fs, %ldx%ld", 1, metadata.duration, static_cast<long>(metadata.resolution.width),
           static_cast<long>(metadata.resolution.height));
  platform::checkCancellation();

  const std::filesystem::path folder = artifactStore.directory(video.id);
  platform::files::createPrivateDirectories(folder);
  // The store never writes through a video folder that is a link; neither does the extraction.
  if (platform::files::isSymlink(folder)) {
    throw std::system_error(ELOOP, std::generic_category(), "artifact folder is a symbolic link: " + folder.string());
  }
  platform::checkCancellation();

  report(IngestSubStep::extractingFullAudio);
  // The old checkpoint would describe audio that is about to be replaced; it goes first, so a
  // failed or cancelled extraction never leaves a trusted checkpoint beside missing audio.
  artifactStore.remove(ArtifactStore::FileName::pass1Metadata, video.id);
  const std::filesystem::path audio = artifactStore.url(ArtifactStore::FileName::audio, video.id);
  // An extraction killed part-way left its unfinished file; a running one of this video cannot
  // exist (one pass at a time per video).
  detail::removeUnfinishedWrites(audio);
  platform::translatingCancellation([&] { videoEngine.extractAudio(source, audio); });
  log.info("Full audio extracted to %s", audio.filename().string());
  platform::checkCancellation();

  report(IngestSubStep::writingArtifact);
  Output output(videoText, metadata, ArtifactStore::FileName::audio);
  artifactStore.write(output, ArtifactStore::FileName::pass1Metadata, video.id);
  log.info("Pass 1 [Ingest] completed for video %s", videoText);
  return output;
}

}  // namespace kelvara
