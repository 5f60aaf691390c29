#pragma once
// A private working folder of one pass operation: "<temporary folder>/<prefix><UPPER-UUID>".
//
// The leaf is created exclusively with mode 0700 (mkdir fails on anything already at that name,
// so a folder or link planted there is never written into); the system temporary folder above
// it is created when missing. The folder and everything in it are removed, without following
// symbolic links, by remove() or at the latest when the owner goes away, on every way out.
// Removal is best effort: its failure is ignored.
//
// Move-only; used by one thread at a time.

#include <filesystem>
#include <string_view>

namespace kelvara::detail {

class TemporaryFolder {
 public:
  /// Throws std::system_error (or std::filesystem::filesystem_error) when the folder cannot be made.
  explicit TemporaryFolder(std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Removes the folder now (idempotent).
  void remove() noexcept;

 private:
  std::filesystem::path path_;
};

}  // namespace kelvara::detail
