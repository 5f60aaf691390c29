/*
 * Turns a balance, a duration, a clip count or a probe's answer into texts and decisions for the
 * import page. No function here calls another, so they can be used in any order.
 */
#include "app/Library/ImportDetailRules.h"

#include <algorithm>
#include <cmath>

#include "SharedModels/Library/CreditPricing.h"

namespace kelvara::import_detail {

AnalyzeState analyzeState(bool signedIn, std::int64_t balance, bool blockedByAnotherVideo) {
  // Tested first: a user with no credits is told to wait, not to top up, while another video runs.
  if (blockedByAnotherVideo) return {false, QStringLiteral("Another video is being analyzed — wait for it to finish")};
  if (signedIn && balance < 1) return {false, QStringLiteral("Top up credits in Settings")};
  return {true, QString()};
}

QString creditChipText(std::int64_t balance) {
  if (balance < 1) return QStringLiteral("0 credits · top up to analyze");
  return QStringLiteral("%1 credits").arg(balance);
}

QString priceText(std::optional<double> durationSeconds) {
  if (!durationSeconds) return QStringLiteral("· billed by video length");
  return QStringLiteral("· this video: %1 credits").arg(CreditPricing::credits(*durationSeconds));
}

QString subtitle(bool isReanalyze, std::int64_t clipCount) {
  if (isReanalyze) return QStringLiteral("Adjust options and run the full analysis again — this replaces the current clips.");
  return QStringLiteral("We’ll analyze it on-device — we’ll produce up to %1 short candidates.").arg(clipCount);
}

SampleRange languageSampleRange(std::optional<double> durationSeconds) {
  constexpr double window = 30;
  // Not a length a file has: listen from the start as for an unknown one.
  if (!durationSeconds || !std::isfinite(*durationSeconds)) return {0, window};
  const double d = *durationSeconds;
  // The smaller start keeps the window inside the video. At 32 s it starts at 2, not 3.2, and ends
  // exactly at 32; at 600 s it starts at 60.
  if (d > window) return {std::min(d - window, 0.1 * d), window};
  // A zero or negative length still yields a 1 s window.
  return {0, std::max(1.0, d)};
}

ContentLanguage selectionAfterProbe(ContentLanguage selected, std::optional<ContentLanguage> detected,
                                    bool userPickedLanguage) {
  if (userPickedLanguage || !detected) return selected;
  if (selected != ContentLanguage::english && selected != ContentLanguage::chinese) return selected;
  return *detected;
}

}  // namespace kelvara::import_detail
