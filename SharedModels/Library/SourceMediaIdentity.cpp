/*
 * Compares, stores and hashes the facts that identify a source file. Equality sets the rule for
 * the rest: the two texts match by canonical equivalence and the other fields by their own ==, and
 * the hash has to agree with that. The JSON form leaves out absent optional fields, and reading
 * turns a missing one back into an absent value.
 */
#include "SharedModels/Library/SourceMediaIdentity.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

bool SourceMediaIdentity::operator==(const SourceMediaIdentity& o) const {
  // Two absent dates or formats count as equal, while an absent format differs from a present
  // empty one. A NaN duration makes a value unequal even to itself.
  return canonicallyEqual(originalPathDisplayName, o.originalPathDisplayName) && fileSize == o.fileSize &&
         creationDate == o.creationDate && modificationDate == o.modificationDate &&
         durationSeconds == o.durationSeconds && canonicallyEqual(videoTrackFormat, o.videoTrackFormat);
}

Json SourceMediaIdentity::toJson() const {
  // The size is written even when it is 0, because fromJson requires the key.
  Json j = {{"originalPathDisplayName", originalPathDisplayName}, {"fileSize", fileSize}};
  json::setOptional(j, "creationDate", creationDate);
  json::setOptional(j, "modificationDate", modificationDate);
  j["durationSeconds"] = durationSeconds;
  json::setOptional(j, "videoTrackFormat", videoTrackFormat);
  return j;
}

SourceMediaIdentity SourceMediaIdentity::fromJson(const Json& j) {
  // Filled by position, in the order of the struct's fields. The two dates have the same type, so
  // swapping them would still compile.
  return SourceMediaIdentity{
      json::require<std::string>(j, "originalPathDisplayName"),
      json::require<std::int64_t>(j, "fileSize"),
      json::optional<Date>(j, "creationDate"),
      json::optional<Date>(j, "modificationDate"),
      json::require<double>(j, "durationSeconds"),
      json::optional<std::string>(j, "videoTrackFormat"),
  };
}

}  // namespace kelvara

std::size_t std::hash<kelvara::SourceMediaIdentity>::operator()(const kelvara::SourceMediaIdentity& v) const noexcept {
  // Values that compare equal must hash alike, so both texts need a hash in which precomposed and
  // decomposed "é" agree.
  return kelvara::HashBuilder()
      .add(v.originalPathDisplayName)
      .add(v.fileSize)
      .add(v.creationDate)
      .add(v.modificationDate)
      .add(v.durationSeconds)
      .add(v.videoTrackFormat)
      .value();
}
