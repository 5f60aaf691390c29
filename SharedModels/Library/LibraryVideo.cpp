/*
 * Compares, serialises and hashes a library video field by field. Equality, JSON and hash each
 * list the fields by hand, so a new field has to be added in each place.
 */
#include "SharedModels/Library/LibraryVideo.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/CanonicalText.h"
#include "SharedModels/internal/BytesJson.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

bool LibraryVideo::operator==(const LibraryVideo& o) const {
  return id == o.id && canonicallyEqual(title, o.title) && canonicallyEqual(filePath, o.filePath) &&
         bookmarkData == o.bookmarkData && durationSeconds == o.durationSeconds && resolution == o.resolution &&
         contentLanguage == o.contentLanguage && sourceIdentity == o.sourceIdentity &&
         canonicallyEqual(thumbnailPath, o.thumbnailPath);
}

Json LibraryVideo::toJson() const {
  // These four keys are always present, even when a text or the bookmark is empty, because
  // fromJson requires them.
  Json j = {{"id", id.toJson()}, {"title", title}, {"filePath", filePath}, {"bookmarkData", detail::bytesToJson(bookmarkData)}};
  json::setOptional(j, "durationSeconds", durationSeconds);
  json::setOptional(j, "resolution", resolution);
  json::setOptional(j, "contentLanguage", contentLanguage);
  json::setOptional(j, "sourceIdentity", sourceIdentity);
  json::setOptional(j, "thumbnailPath", thumbnailPath);
  return j;
}

// The initialisers are positional and must follow the declaration order of the struct. Swapping
// title and filePath, both strings, would still compile.
LibraryVideo LibraryVideo::fromJson(const Json& j) {
  // Braced initialisation evaluates in order, so the first bad field is the one reported.
  return LibraryVideo{
      json::require<VideoID>(j, "id"),
      json::require<std::string>(j, "title"),
      json::require<std::string>(j, "filePath"),
      detail::requireBytes(j, "bookmarkData"),
      json::optional<double>(j, "durationSeconds"),
      json::optional<VideoResolution>(j, "resolution"),
      json::optional<ContentLanguage>(j, "contentLanguage"),
      json::optional<SourceMediaIdentity>(j, "sourceIdentity"),
      json::optional<std::string>(j, "thumbnailPath"),
  };
}

}  // namespace kelvara

// Equal videos must hash alike, so texts go in by canonical equivalence, as in operator==: a title
// with a precomposed "é" and one with "e" plus a combining accent give the same value. A field
// that equality ignores must not be added here.
std::size_t std::hash<kelvara::LibraryVideo>::operator()(const kelvara::LibraryVideo& v) const noexcept {
  return kelvara::HashBuilder()
      .add(v.id)
      .add(v.title)
      .add(v.filePath)
      .add(v.bookmarkData)
      .add(v.durationSeconds)
      .add(v.resolution)
      .add(v.contentLanguage)
      .add(v.sourceIdentity)
      .add(v.thumbnailPath)
      .value();
}
