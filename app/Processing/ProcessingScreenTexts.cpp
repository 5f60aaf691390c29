/*
 * Composes the processing screen's texts and picks its run controls from plain values passed in.
 * Each function stands alone apart from subtitle(), which uses formatElapsed() for the video's
 * length, while the timer line takes its wording of time from formatRemaining(). Numbers are
 * checked for range before they are turned into integers.
 */
#include "app/Processing/ProcessingScreenTexts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/Foundation/QtText.h"
#include "app/Processing/ProgressEstimate.h"

namespace kelvara::processing_screen {

QString formatElapsed(double seconds) {
  const double whole = std::trunc(seconds);
  // Tested before the cast, which is undefined for NaN or a value too large for the integer type.
  const std::int64_t s = std::isfinite(whole) && whole >= 0 && whole <= 1e12 ? static_cast<std::int64_t>(whole) : 0;
  // For 3725 seconds the remainder after full hours is 125, giving 2 minutes; 5 seconds and 1 hour
  // follow, so the text is "01:02:05".
  const auto minutes = static_cast<long long>((s % 3600) / 60);
  const auto secs = static_cast<long long>(s % 60);
  if (s < 3600) return QString::asprintf("%02lld:%02lld", minutes, secs);
  return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600), minutes, secs);
}

QString subtitle(const LibraryVideo& video) {
  // Joining a list keeps separators right when duration or language is absent.
  QStringList parts;
  if (video.durationSeconds) parts << formatElapsed(*video.durationSeconds);
  if (video.contentLanguage) parts << fromView(displayName(*video.contentLanguage));
  parts << QStringLiteral("On-device transcript · cloud selection");
  return parts.join(QStringLiteral(" · "));
}

QString percentText(double overallProgress) {
  // NaN is caught first because std::clamp would return it. 0.996 scales to 99.6 and reads "99%".
  const double clamped = std::isnan(overallProgress) ? 0 : std::clamp(overallProgress, 0.0, 1.0);
  return QString::number(static_cast<int>(std::trunc(clamped * 100))) + u'%';
}

QString timerText(std::optional<double> elapsedSeconds, const std::optional<std::string>& remaining, bool ended,
                  JobStatus status) {
  if (!elapsedSeconds) return QStringLiteral("—");
  const QString elapsed = QString::fromStdString(formatRemaining(*elapsedSeconds));
  if (!ended) {
    // The estimate is shown only while running; a paused run shows its elapsed time alone.
    if (status == JobStatus::running && remaining) {
      return elapsed + QStringLiteral(" · ~") + QString::fromStdString(*remaining) + QStringLiteral(" left");
    }
    return elapsed;
  }
  // Any ended status but failed, degraded included, reads "Done in".
  return status == JobStatus::failed ? elapsed : QStringLiteral("Done in ") + elapsed;
}

RunControls runControls(JobStatus status) {
  switch (status) {
    case JobStatus::pending:
    case JobStatus::running: return RunControls::pause;
    case JobStatus::paused: return RunControls::resumeAndCancel;
    // Pausing lands here too: it has no buttons, and showsPausingNotice() covers it instead.
    default: return RunControls::none;
  }
}

QString recoveryMessage(ContentLanguage selected) {
  return QStringLiteral("This video doesn’t sound like ") + fromView(displayName(selected)) +
         QStringLiteral(". Pick its spoken language and we’ll analyze it again.");
}

}  // namespace kelvara::processing_screen
