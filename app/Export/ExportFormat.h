#pragma once
// What the export screen and its rows show, derived from the export's values: times, counts,
// the estimate lines, the status column and the summary texts of a run. Pure functions (any
// thread with a QCoreApplication for the translated ones); QML reaches them through the
// `ExportFormat` singleton. Numbers use ASCII digits and a full stop whatever the locale.
// Whole-number conversions drop the fraction; values that are not finite read as 0.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace kelvara {

namespace export_format {

/// "m:ss" of the whole seconds: 0 → "0:00", 65.2 → "1:05", 3725 → "62:05".
QString clipTime(double seconds);
/// Below a minute "45s", otherwise clipTime (60 → "1:00").
QString totalDuration(double seconds);
/// "0:05–1:05" (an en dash).
QString timeRange(double startSeconds, double endSeconds);
/// "59s": the clip's length, fraction dropped.
QString lengthText(double startSeconds, double endSeconds);
/// "strong" for exactly 5, "good" for exactly 4, "fair" otherwise.
QString tierName(std::int64_t qualityScore);

/// "<title> · 3 clips selected" ("1 clip selected").
QString subtitle(const QString& videoTitle, int selected);
/// "Export 3 clips" ("Export 1 clip").
QString exportButtonText(int selected);
/// "3 / 8".
QString listCount(int selected, int total);
/// max(1, ⌈n × 0.6⌉) minutes.
std::int64_t estimatedMinutes(int selected);
/// "~3m".
QString estimatedTimeText(int selected);
/// "~99 MB".
QString fileSizeText(double megabytes);
/// "Disk OK · ~99 MB needed, 3.5 GB free" or "Low disk space · ~99 MB needed".
QString bannerHeadline(double megabytes, double availableGB, bool ok);
/// The banner's one fixed line: what the estimate rests on.
QString bannerFootnote();
/// "3 clips saved to <folder>"; "folder" when the destination has no name.
QString completionText(int copied, const QString& folderName);

enum class RowStatus { ready, percent, saved };
/// The status column: saved when the last run copied it, the percentage while a run is under
/// way, otherwise ready.
RowStatus rowStatus(bool exportDone, bool isSelected, bool clipIsDone, bool isExporting);
/// "30%" for 0.3 (absent counts as 0).
QString percentText(std::optional<double> progress);

/// "2 of 5 clips couldn't be exported." or "Export failed: none of the 5 clips could be exported.";
/// none without a failure.
std::optional<QString> runError(int failed, int total, int copied);

}  // namespace export_format

/// QML singleton `ExportFormat`: the functions above.
class ExportFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ExportFormat(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QString totalDuration(double seconds) const { return export_format::totalDuration(seconds); }
  Q_INVOKABLE QString subtitle(const QString& title, int selected) const { return export_format::subtitle(title, selected); }
  Q_INVOKABLE QString exportButtonText(int selected) const { return export_format::exportButtonText(selected); }
  Q_INVOKABLE QString listCount(int selected, int total) const { return export_format::listCount(selected, total); }
  Q_INVOKABLE QString estimatedTimeText(int selected) const { return export_format::estimatedTimeText(selected); }
  Q_INVOKABLE QString fileSizeText(double megabytes) const { return export_format::fileSizeText(megabytes); }
  Q_INVOKABLE QString bannerHeadline(double megabytes, double availableGB, bool ok) const {
    return export_format::bannerHeadline(megabytes, availableGB, ok);
  }
  Q_INVOKABLE QString bannerFootnote() const { return export_format::bannerFootnote(); }
  Q_INVOKABLE QString completionText(int copied, const QString& folderName) const {
    return export_format::completionText(copied, folderName);
  }
  /// The shortcut of the application's Export… command, as this desktop writes it.
  Q_INVOKABLE QString exportShortcutText() const;
};

}  // namespace kelvara
