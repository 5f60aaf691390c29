/*
 * Converts one job value to a JSON object and back, and hashes it over the fields that its
 * equality compares.
 */
#include "SharedModels/Library/PipelineJob.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/internal/BytesJson.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

Json PipelineJob::toJson() const {
  Json j = {{"id", id.toJson()},
            {"videoId", videoId.toJson()},
            {"currentPass", json::from(currentPass)},
            {"status", json::from(status)},
            {"completedClipIds", json::from(completedClipIds)}};
  // The test is for presence, not length: a bookmark that is present but holds zero bytes still
  // gets its key.
  if (bookmarkData) j["bookmarkData"] = detail::bytesToJson(*bookmarkData);
  json::setOptional(j, "sourceIdentity", sourceIdentity);
  return j;
}

PipelineJob PipelineJob::fromJson(const Json& j) {
  // The values fill the fields by position, so their order must follow the declaration order in
  // the struct. They are also evaluated in that order, which decides the key an error concerns
  // when several are bad.
  return PipelineJob{
      json::require<JobID>(j, "id"),
      json::require<VideoID>(j, "videoId"),
      json::require<PassType>(j, "currentPass"),
      json::require<JobStatus>(j, "status"),
      json::require<std::vector<ClipID>>(j, "completedClipIds"),
      detail::optionalBytes(j, "bookmarkData"),
      json::optional<SourceMediaIdentity>(j, "sourceIdentity"),
  };
}

}  // namespace kelvara

std::size_t std::hash<kelvara::PipelineJob>::operator()(const kelvara::PipelineJob& v) const noexcept {
  // A field added to the struct joins the defaulted equality by itself, but has to be added here
  // by hand.
  return kelvara::HashBuilder()
      .add(v.id)
      .add(v.videoId)
      .add(v.currentPass)
      .add(v.status)
      .add(v.completedClipIds)
      .add(v.bookmarkData)
      .add(v.sourceIdentity)
      .value();
}
