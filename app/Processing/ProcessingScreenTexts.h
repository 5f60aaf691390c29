#pragma once
// The processing screen's texts and the choices that depend only on a run's state: the header's
// subtitle and duration, the percentage, the timer line, which run controls and notices show,
// the language recovery message. Pure functions, any thread; the screen's QML only places them.

#include <QString>
#include <optional>

#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PassType.h"

namespace kelvara::processing_screen {

/// Whole seconds, truncated: "%02d:%02d" below an hour, else "%02d:%02d:%02d" ("01:02:05").
/// A value that is not finite, negative or beyond 10^12 s reads "00:00".
QString formatElapsed(double seconds);

/// The header's line under the title: the video's duration and spoken language when known, then
/// "On-device transcript · cloud selection".
QString subtitle(const LibraryVideo& video);

/// The bar's value as a whole percentage, truncated ("99%" until exactly 1); clamped to 0–100.
QString percentText(double overallProgress);

/// The timer line: "—" before a start; the elapsed time, with " · ~<left> left" while running and
/// an estimate exists; "Done in <elapsed>" once ended, the elapsed time alone after a failure.
QString timerText(std::optional<double> elapsedSeconds, const std::optional<std::string>& remaining, bool ended,
                  JobStatus status);

enum class RunControls { none, pause, resumeAndCancel };
/// Pause while pending or running, Resume and Cancel while paused, nothing otherwise.
RunControls runControls(JobStatus status);
inline bool showsPausingNotice(JobStatus status) { return status == JobStatus::pausing; }
inline bool showsFailureCard(JobStatus status) { return status == JobStatus::failed; }
/// The credit banner shows only at a balance of exactly 0, until dismissed on this screen.
inline bool showsCreditBanner(std::int64_t balance, bool dismissed) { return balance == 0 && !dismissed; }

/// "This video doesn’t sound like <selected>. Pick its spoken language and we’ll analyze it again."
QString recoveryMessage(ContentLanguage selected);

}  // namespace kelvara::processing_screen
