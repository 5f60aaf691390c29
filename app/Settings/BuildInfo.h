#pragma once
// The application's version and build, as the build recorded them, and the two lines that show
// them: the settings panel's "Kelvara <version> (Build <build>)" and the About view's
// "Version <version> (Build <build>)". The build records both (KELVARA_BUILD_NUMBER, default 1),
// so the two lines agree; each line keeps its own fallbacks for a missing entry (version
// "1.0.0"; build "0" in the panel, "1" in About).
//
// Pure functions; `application()` and `appVersionString()` are safe from any thread.

#include <QString>
#include <optional>

namespace kelvara {

struct BuildInfo {
  std::optional<QString> version;  ///< the short version ("0.1.0"); absent when not recorded
  std::optional<QString> build;    ///< the build number; absent when not recorded

  /// What this program was built with: the project version and the build number
  /// (KELVARA_BUILD_NUMBER at configure time).
  static BuildInfo application();
};

/// "Kelvara " + version + " (Build " + build + ")"; fallbacks "1.0.0" and "0".
QString appVersionString(const BuildInfo& info);
/// The line for this program, worked out once and reused.
const QString& appVersionString();

/// "Version " + version + " (Build " + build + ")"; fallbacks "1.0.0" and "1".
QString aboutVersionLine(const BuildInfo& info);

}  // namespace kelvara
