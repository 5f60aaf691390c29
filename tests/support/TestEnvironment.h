#pragma once
// Test-process environment shared by every test executable.
//
// Before any test runs, HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR are
// pointed at a fresh folder under the system temporary folder, so no test touches the
// developer's real data. The folder is removed when the process exits normally.

#include <filesystem>
#include <string>

namespace kelvara::testing {

/// Root of this test process's scratch area (HOME lives inside it).
std::filesystem::path scratchRoot();

/// A new, empty folder inside the scratch area, unique per call.
std::filesystem::path makeTempDir(const std::string& prefix = "t");

/// A new, empty folder in the system temporary folder (outside the private scratch area) that
/// every user may enter and list (mode 0755) and only this process's user may write to, for
/// files a check run as another user must reach (Unprivileged.h). Removed with the scratch area.
std::filesystem::path sharedTempDir(const std::string& prefix = "shared");

/// Folder holding the media made by tests/fixtures (KELVARA_FIXTURES_DIR overrides).
std::filesystem::path fixturesDir();

/// The repository root (for scripts and small committed data).
std::filesystem::path sourceDir();

}  // namespace kelvara::testing

/// Skips the current test (GTEST_SKIP) when the named fixture file is missing.
#define KELVARA_REQUIRE_FIXTURE(var, name)                                         \
  const std::filesystem::path var = ::kelvara::testing::fixturesDir() / (name);     \
  if (!std::filesystem::exists(var))                                                 \
  GTEST_SKIP() << "fixture missing: " << var << " (run tests/fixtures/make-fixtures)"
