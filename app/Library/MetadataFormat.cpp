/*
 * Turns facts about a video into the short texts shown to the user. Each function works on its
 * arguments alone, keeps nothing between calls, and has a placeholder or empty result for a
 * missing value. Durations are range-checked before they become integers, because casting an
 * out-of-range double is undefined behaviour in C++. The default locale shapes the file size and
 * the import date.
 */
#include "app/Library/MetadataFormat.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace kelvara::metadata_format {

QString formatVideoDuration(std::optional<double> seconds) {
  if (!seconds) return QStringLiteral("--:--");
  // Truncating first means the cast below drops no fraction: 3725.9 becomes 3725, which prints as
  // 1:02:05.
  const double whole = std::trunc(*seconds);
  // 2^63 itself is not representable as int64; everything below it is.
  if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) {
    return QStringLiteral("--:--");
  }
  const auto s = static_cast<std::int64_t>(whole);
  const std::int64_t minutes = (s % 3600) / 60;
  const std::int64_t secs = s % 60;
  if (s < 3600) return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
  return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(minutes),
                           static_cast<long long>(secs));
}

std::optional<QString> sidebarDuration(std::optional<double> seconds) {
  if (!seconds) return std::nullopt;
  const double whole = std::trunc(*seconds);
  // The cap also keeps the cast below within long long. Minutes are not folded into hours, so 3725
  // gives 62:05.
  if (!std::isfinite(whole) || std::abs(whole) > 1e15) return std::nullopt;
  const auto s = static_cast<long long>(whole);
  return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

QString resolutionLabel(std::optional<VideoResolution> resolution) {
  if (!resolution) return QStringLiteral("Unknown");
  switch (resolution->height) {
    case 720: return QStringLiteral("720p");
    case 1080: return QStringLiteral("1080p");
    case 1440: return QStringLiteral("2K");
    case 2160: return QStringLiteral("4K");
    default: break;
  }
  return QString::number(resolution->width) + QChar(0x00D7) + QString::number(resolution->height);
}

QString fileSizeLabel(std::optional<std::int64_t> bytes) {
  if (!bytes) return QStringLiteral("--");
  return QLocale().formattedDataSize(*bytes, 1, QLocale::DataSizeSIFormat);
}

QString audioLabel(const std::optional<std::optional<AudioFacts>>& facts) {
  if (!facts) return QStringLiteral("--");
  // The outer optional must be tested first, since reading through an empty one is undefined.
  if (!*facts) return QStringLiteral("No audio");
  const AudioFacts& a = **facts;
  QStringList parts;
  if (a.channels == 1) {
    parts << QStringLiteral("Mono");
  } else if (a.channels == 2) {
    parts << QStringLiteral("Stereo");
  } else if (a.channels > 2) {
    parts << QStringLiteral("%1 channels").arg(a.channels);
  }
  if (a.sampleRate > 0) {
    const double khz = a.sampleRate / 1000.0;
    // 48000 leaves no remainder and gives 48, while 44100 leaves 100 and takes one decimal, 44.1.
    parts << (std::fmod(a.sampleRate, 1000) == 0 ? QString::number(a.sampleRate / 1000)
                                                : QString::number(khz, 'f', 1)) +
                 QStringLiteral("kHz");
  }
  if (!a.codecName.isEmpty()) parts << a.codecName.toUpper();
  return parts.isEmpty() ? QStringLiteral("--") : parts.join(QStringLiteral(" · "));
}

QString importedLabel(const std::optional<QDateTime>& importedAt, const QDateTime& now) {
  if (!importedAt || !importedAt->isValid()) return QString();
  // secsTo is negative when the import time lies after now, so such a time passes this test too;
  // 59 seconds ago still passes, 60 does not.
  if (importedAt->secsTo(now) < 60) return QCoreApplication::translate("MetadataPanel", "Imported just now");
  return QCoreApplication::translate("MetadataPanel", "Imported %1")
      .arg(QLocale().toString(importedAt->toLocalTime(), QLocale::ShortFormat));
}

}  // namespace kelvara::metadata_format
