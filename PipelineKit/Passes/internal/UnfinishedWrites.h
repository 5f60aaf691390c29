#pragma once
// What a killed process leaves beside a file it was writing, and its removal by the pass that
// writes that file again.
//
// The writers' own unfinished files, in the forms their contracts give: the media writers'
// ".<name>.<random>.partial" (Platform/Media) and the atomic writes' "<name>.tmp"
// (Platform/Files, the image writer). A writer that is still running removes its own on every
// way out; only a process that was killed cannot. The caller makes sure no write of that file is
// running (one pass at a time per video).

#include <filesystem>

namespace kelvara::detail {

/// Removes a file, link or folder without following links; a failure is ignored (the next write
/// replaces it anyway).
void removeQuietly(const std::filesystem::path& path) noexcept;

/// Removes the unfinished files that writes of `destination` left in its folder (not the
/// destination itself). Failures are ignored.
void removeUnfinishedWrites(const std::filesystem::path& destination) noexcept;

}  // namespace kelvara::detail
