#pragma once
// The import detail page's rules that are not layout: whether Analyze can be pressed and why not,
// the credit line's texts, the header's subtitle, the language probe's audio window and what a
// probe's answer does to the selection. Pure functions, any thread.

#include <QString>
#include <cstdint>
#include <optional>

#include "SharedModels/ContentLanguage.h"

namespace kelvara::import_detail {

struct AnalyzeState {
  bool enabled = true;
  QString help;  ///< why it is disabled; empty when enabled
  bool operator==(const AnalyzeState&) const = default;
};
/// A signed-in user needs a balance of at least 1; a signed-out user is never held back by the
/// balance (the sign-in comes first); another video's running analysis blocks everyone.
AnalyzeState analyzeState(bool signedIn, std::int64_t balance, bool blockedByAnotherVideo);

/// "0 credits · top up to analyze" below 1, else "<n> credits".
QString creditChipText(std::int64_t balance);
/// "· this video: <n> credits", or "· billed by video length" without a duration.
QString priceText(std::optional<double> durationSeconds);
QString subtitle(bool isReanalyze, std::int64_t clipCount);

/// The stretch of audio the language probe listens to, in seconds.
struct SampleRange {
  double start = 0;
  double duration = 0;
  bool operator==(const SampleRange&) const = default;
};
/// 30 s from min(d − 30, 0.1 d) for videos longer than 30 s; shorter ones whole (at least 1 s);
/// 30 s from the start without a duration.
SampleRange languageSampleRange(std::optional<double> durationSeconds);

/// The selection after a probe answered `detected`: the answer replaces only an English or
/// Chinese selection, and never one the user made while the probe ran.
ContentLanguage selectionAfterProbe(ContentLanguage selected, std::optional<ContentLanguage> detected,
                                    bool userPickedLanguage);

}  // namespace kelvara::import_detail
