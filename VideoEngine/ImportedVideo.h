#pragma once
// The result of importing a video file. An immutable value; callers copy its parts into their
// own records.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/SourceMediaIdentity.h"
#include "SharedModels/Library/VideoMetadata.h"

namespace kelvara {

struct ImportedVideo {
  VideoID id;                              ///< new for every import
  VideoMetadata metadata;
  std::vector<std::uint8_t> bookmarkData;  ///< opaque; see SharedModels/FileBookmark.h
  SourceMediaIdentity sourceIdentity;
  std::filesystem::path url;               ///< the path the import was asked for, unchanged
};

}  // namespace kelvara
