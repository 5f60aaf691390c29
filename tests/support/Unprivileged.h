#pragma once
// Runs part of a test with an ordinary user's permissions, for the checks that root passes by
// privilege alone (a file without read permission, a folder without write permission). Tests
// only.
//
// Not root: the check runs here, as it stands. Root: the test process forks; the child clears
// its supplementary groups and switches to the user "nobody" with setresgid/setresuid (so it
// cannot take root back), runs the check and ends. gtest prints the child's failures; they
// reach this process as one failure holding the child's output, and a child that crashes or
// throws fails the test the same way. The child is a copy of this process: the check must not
// rely on other threads, and whatever it writes is not seen by this process except through the
// file system.
//
// The files the check uses must be reachable by that user: make them under
// sharedTempDir() (TestEnvironment.h), not under the private scratch folder.
//
//   KELVARA_AS_UNPRIVILEGED_USER([&] { EXPECT_EQ(open(locked).kind(), Kind::notAccessible); });
//
// The macro skips the rest of the test, with the reason, only when the process is root and no
// unprivileged user can be taken on (no "nobody" account, or no right to change user).

#include <functional>
#include <optional>
#include <string>

namespace kelvara::testing {

/// Runs `check` as described above. Returns the reason when it could not be run unprivileged;
/// otherwise nothing (the check ran, and any failure has been recorded).
std::optional<std::string> runAsUnprivilegedUser(const std::function<void()>& check);

}  // namespace kelvara::testing

#define KELVARA_AS_UNPRIVILEGED_USER(check)                                                       \
  if (const auto kelvaraCannotDrop = ::kelvara::testing::runAsUnprivilegedUser(check)) \
  GTEST_SKIP() << *kelvaraCannotDrop
