/*
 * Turns the export screen's numbers and flags into its short texts and row states. The functions
 * hold no state, and the larger ones build on the smaller: time ranges on clipTime(), counted
 * phrases on plural(). Seconds, megabytes and percentages pass through whole(), which drops the
 * fraction, so these figures are rounded down for positive input rather than to the nearest.
 */
#include "app/Export/ExportFormat.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::export_format {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ExportView", text); }

// Casting NaN or an out-of-range double to an integer is undefined in C++, so non-finite values
// become 0 and the rest are clamped just inside the 64-bit range.
std::int64_t whole(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double limit = 9.2e18;
  return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

QString plural(std::int64_t count) { return count == 1 ? QString() : QStringLiteral("s"); }

}  // namespace

QString clipTime(double seconds) {
  // 65.9 becomes 65 and prints "1:05"; minutes don't roll over into hours, so 3600 prints "60:00".
  const std::int64_t s = whole(seconds);
  return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

QString totalDuration(double seconds) {
  const std::int64_t s = whole(seconds);
  // The comparison uses the truncated value: 59.9 gives "59s", 60 gives "1:00".
  if (s < 60) return QString::asprintf("%llds", static_cast<long long>(s));
  return clipTime(seconds);
}

QString timeRange(double startSeconds, double endSeconds) {
  return clipTime(startSeconds) + QChar(0x2013) + clipTime(endSeconds);
}

QString lengthText(double startSeconds, double endSeconds) {
  // Subtracts before truncating, so the length can differ from the printed range: 5.9 to 65.1
  // shows as 0:05–1:05 but gives "59s".
  return QString::asprintf("%llds", static_cast<long long>(whole(endSeconds - startSeconds)));
}

QString tierName(std::int64_t qualityScore) {
  if (qualityScore == 5) return QStringLiteral("strong");
  if (qualityScore == 4) return QStringLiteral("good");
  // Every score other than 5 and 4 ends up here.
  return QStringLiteral("fair");
}

QString subtitle(const QString& videoTitle, int selected) {
  return tr("%1 \u00B7 %2 clip%3 selected").arg(videoTitle).arg(selected).arg(plural(selected));
}

QString exportButtonText(int selected) { return tr("Export %1 clip%2").arg(selected).arg(plural(selected)); }

QString listCount(int selected, int total) { return QStringLiteral("%1 / %2").arg(selected).arg(total); }

std::int64_t estimatedMinutes(int selected) {
  // Allows 0.6 minutes a clip, rounded up and at least 1: 4 clips give 2.4, hence 3, and 0 clips
  // give 1.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(static_cast<double>(selected) * 0.6)));
}

QString estimatedTimeText(int selected) {
  return QStringLiteral("~%1m").arg(static_cast<qlonglong>(estimatedMinutes(selected)));
}

QString fileSizeText(double megabytes) {
  return QStringLiteral("~%1 MB").arg(static_cast<qlonglong>(whole(megabytes)));
}

QString bannerHeadline(double megabytes, double availableGB, bool ok) {
  const auto mb = static_cast<qlonglong>(whole(megabytes));
  // The caller decides `ok`; the two figures are only printed, not compared here.
  if (ok) {
    return tr("Disk OK \u00B7 ~%1 MB needed, %2 GB free").arg(mb).arg(QString::asprintf("%.1f", availableGB));
  }
  return tr("Low disk space \u00B7 ~%1 MB needed").arg(mb);
}

QString bannerFootnote() { return tr("Estimate from the sizes of the rendered files"); }

QString completionText(int copied, const QString& folderName) {
  const QString folder = folderName.isEmpty() ? tr("folder") : folderName;
  return tr("%1 clip%2 saved to %3").arg(copied).arg(plural(copied)).arg(folder);
}

RowStatus rowStatus(bool exportDone, bool isSelected, bool clipIsDone, bool isExporting) {
  // Tested first, so a finished clip stays saved even if isExporting is also set.
  if (exportDone && isSelected && clipIsDone) return RowStatus::saved;
  if (isExporting && isSelected) return RowStatus::percent;
  return RowStatus::ready;
}

QString percentText(std::optional<double> progress) {
  // Missing progress counts as 0, and 0.999 shows as "99%".
  return QString::asprintf("%lld%%", static_cast<long long>(whole(progress.value_or(0) * 100)));
}

std::optional<QString> runError(int failed, int total, int copied) {
  if (failed <= 0) return std::nullopt;
  // `copied` only picks the wording: one success is enough for the "%1 of %2" form.
  if (copied > 0) return tr("%1 of %2 clips couldn't be exported.").arg(failed).arg(total);
  return tr("Export failed: none of the %1 clips could be exported.").arg(total);
}

}  // namespace kelvara::export_format

namespace kelvara {

QString ExportFormat::exportShortcutText() const {
  // NativeText spells the keys the platform's way, such as "Ctrl+E" on Linux.
  return QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText);
}

}  // namespace kelvara
