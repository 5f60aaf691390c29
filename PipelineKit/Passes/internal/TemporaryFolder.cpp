/*
 * Creates a uniquely named directory and ties its lifetime to one owner. path_ is the whole state:
 * non-empty means this object must delete that directory, empty means nothing is owned, and the
 * constructor, move and remove() all keep to that.
 */
#include "PipelineKit/Passes/internal/TemporaryFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "Platform/Files/Files.h"
#include "SharedModels/Identifiers.h"

namespace kelvara::detail {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  const std::filesystem::path parent = platform::files::temporaryDirectory();
  std::filesystem::create_directories(parent);
  std::filesystem::path candidate = parent / (std::string(prefix) + Uuid::random().uuidString());
  if (::mkdir(candidate.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + candidate.string());
  }
  // Set only once mkdir has succeeded, so a name that was already taken is never recorded as
  // owned.
  path_ = std::move(candidate);
}

// Emptying the source makes its destructor do nothing, so the directory is removed once.
TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TemporaryFolder::~TemporaryFolder() { remove(); }

void TemporaryFolder::remove() noexcept {
  if (path_.empty()) return;
  try {
    platform::files::removeAllNoFollow(path_);
  } catch (...) {
    // Best effort: a folder that cannot be removed is left to the system's clean-up.
  }
  path_.clear();
}

}  // namespace kelvara::detail
