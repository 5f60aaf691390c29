#pragma once
// One video of the library as the whole application passes it around. Stored as a
// library_videos row (see the database records) and, where needed, as JSON whose keys are the
// field names. A list of videos identifies its elements by `id`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/SourceMediaIdentity.h"
#include "SharedModels/Library/VideoMetadata.h"

namespace kelvara {

struct LibraryVideo {
  VideoID id;                                      ///< fixed once made; keys the artifact folder and rows
  std::string title;
  std::string filePath;                            ///< path of the source file
  std::vector<std::uint8_t> bookmarkData;          ///< file bookmark, made without security scope
  std::optional<double> durationSeconds;
  std::optional<VideoResolution> resolution;
  std::optional<ContentLanguage> contentLanguage;
  std::optional<SourceMediaIdentity> sourceIdentity;
  std::optional<std::string> thumbnailPath;        ///< "video_thumb.jpg" in the artifact folder, once made

  /// Every field; texts by canonical equivalence, bookmark byte for byte.
  bool operator==(const LibraryVideo& other) const;

  /// Optional fields are left out when absent; bookmarkData is Base64.
  platform::Json toJson() const;
  /// Strict: a missing/null required field, an ill-typed value or an unknown language fails.
  static LibraryVideo fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::LibraryVideo> {
  std::size_t operator()(const kelvara::LibraryVideo& v) const noexcept;
};
