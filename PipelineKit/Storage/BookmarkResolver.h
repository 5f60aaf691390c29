#pragma once
// Finds a library video's source file: the bookmark made at import first, then the stored path.
// Stateless and thread-safe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara::BookmarkResolver {

/// The bookmark's file when it resolves to a readable file, else the stored filePath when that
/// is a readable file (logged as a fallback), else logs an error and throws
/// PipelineError::videoFileInaccessible(video.id). A stale bookmark is logged and still used.
std::filesystem::path resolve(const LibraryVideo& video);

/// The bookmark's location, or nullopt when the bytes do not resolve (not logged). A stale
/// bookmark is logged at error level and its location returned; nothing is renewed.
std::optional<std::filesystem::path> resolveBookmark(std::span<const std::uint8_t> bookmarkData);

}  // namespace kelvara::BookmarkResolver
