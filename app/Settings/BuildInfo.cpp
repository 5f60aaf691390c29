/*
 * Formats version lines from the two values compiled in as macros. BuildInfo::application passes
 * each through recorded, which makes an empty one absent, and the line functions put their own
 * fallback in its place.
 */
#include "app/Settings/BuildInfo.h"

namespace kelvara {
namespace {

// An empty recorded value counts as absent: a configure without a build number passes "".
std::optional<QString> recorded(const char* text) {
  const QString value = QString::fromUtf8(text);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString versionOr(const BuildInfo& info, const QString& fallback) {
  // Emptiness is tested again because a caller can fill a BuildInfo by hand with an empty string.
  return info.version && !info.version->isEmpty() ? *info.version : fallback;
}

QString buildOr(const BuildInfo& info, const QString& fallback) {
  return info.build && !info.build->isEmpty() ? *info.build : fallback;
}

}  // namespace

#ifndef KELVARA_APP_VERSION
#define KELVARA_APP_VERSION ""
#endif
#ifndef KELVARA_BUILD_NUMBER
#define KELVARA_BUILD_NUMBER ""
#endif

BuildInfo BuildInfo::application() { return {recorded(KELVARA_APP_VERSION), recorded(KELVARA_BUILD_NUMBER)}; }

QString appVersionString(const BuildInfo& info) {
  // The two-argument arg substitutes in one pass, so a "%2" inside the version would stay as text.
  return QStringLiteral("Kelvara %1 (Build %2)")
      .arg(versionOr(info, QStringLiteral("1.0.0")), buildOr(info, QStringLiteral("0")));
}

const QString& appVersionString() {
  static const QString line = appVersionString(BuildInfo::application());
  return line;
}

QString aboutVersionLine(const BuildInfo& info) {
  return QStringLiteral("Version %1 (Build %2)")
      .arg(versionOr(info, QStringLiteral("1.0.0")), buildOr(info, QStringLiteral("1")));
}

}  // namespace kelvara
