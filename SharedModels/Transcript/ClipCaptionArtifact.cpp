/*
 * Builds, compares and converts the caption record of one clip. toJson and fromJson mirror each
 * other key by key, so a field added to one belongs in the other and in operator==. Cues are
 * converted by their own type's functions, reached through the json helpers.
 */
#include "SharedModels/Transcript/ClipCaptionArtifact.h"

#include "SharedModels/Text/CanonicalText.h"
#include "SharedModels/VersionedArtifact.h"

namespace kelvara {

// Stops the build here, rather than at some distant reader, if the version members or JSON
// functions drift from what the concept asks.
static_assert(VersionedArtifact<ClipCaptionArtifact>);

using platform::Json;
namespace json = platform::json;

ClipCaptionArtifact::ClipCaptionArtifact(std::string clipId, ContentLanguage language,
                                         std::vector<TranscriptSegment> cues, CaptionTiming timing,
                                         std::optional<std::string> failureReason,
                                         std::optional<std::string> restoreRequestId)
    : clipId(std::move(clipId)),
      language(language),
      cues(std::move(cues)),
      timing(timing),
      failureReason(std::move(failureReason)),
      restoreRequestId(std::move(restoreRequestId)) {}

// The version takes part, so a record read as version 6 differs from an otherwise identical new
// one. Ids and the failure reason compare by canonical equivalence, not byte by byte.
bool ClipCaptionArtifact::operator==(const ClipCaptionArtifact& o) const {
  return schemaVersion == o.schemaVersion && canonicallyEqual(clipId, o.clipId) && language == o.language &&
         cues == o.cues && timing == o.timing && canonicallyEqual(failureReason, o.failureReason) &&
         canonicallyEqual(restoreRequestId, o.restoreRequestId);
}

Json ClipCaptionArtifact::toJson() const {
  Json j = {{"schemaVersion", schemaVersion},
            {"clipId", clipId},
            {"language", json::from(language)},
            {"cues", json::from(cues)},
            {"timing", json::from(timing)}};
  json::setOptional(j, "failureReason", failureReason);
  json::setOptional(j, "restoreRequestId", restoreRequestId);
  return j;
}

// Starts from a default record and overwrites each field. The first required key that is missing
// or ill-typed throws, so no half-filled record gets out.
ClipCaptionArtifact ClipCaptionArtifact::fromJson(const Json& j) {
  ClipCaptionArtifact a;
  a.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  a.clipId = json::require<std::string>(j, "clipId");
  a.language = json::require<ContentLanguage>(j, "language");
  a.cues = json::require<std::vector<TranscriptSegment>>(j, "cues");
  a.timing = json::require<CaptionTiming>(j, "timing");
  a.failureReason = json::optional<std::string>(j, "failureReason");
  a.restoreRequestId = json::optional<std::string>(j, "restoreRequestId");
  return a;
}

}  // namespace kelvara
