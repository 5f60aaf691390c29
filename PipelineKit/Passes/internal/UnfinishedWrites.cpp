/*
 * Deletes leftovers of interrupted writes next to a destination, matching names only; both
 * functions swallow exceptions because they are noexcept.
 */
#include "PipelineKit/Passes/internal/UnfinishedWrites.h"

#include <string>

#include "Platform/Files/Files.h"

namespace kelvara::detail {

void removeQuietly(const std::filesystem::path& path) noexcept {
  try {
    platform::files::removeAllNoFollow(path);
  } catch (...) {
  }
}

void removeUnfinishedWrites(const std::filesystem::path& destination) noexcept {
  try {
    removeQuietly(std::filesystem::path(destination.string() + ".tmp"));
    const std::string prefix = "." + destination.filename().string() + ".";
    for (const auto& name : platform::files::directoryEntryNames(destination.parent_path())) {
      // The 8 is the length of ".partial". For "a.mp4", ".a.mp4.partial" matches both ends by
      // sharing a dot, but its 14 characters fail the test against 7 + 8.
      if (name.size() > prefix.size() + 8 && name.starts_with(prefix) && name.ends_with(".partial"))
        removeQuietly(destination.parent_path() / name);
    }
  } catch (...) {
  }
}

}  // namespace kelvara::detail
