/*
 * Turns the raw values of a clip row into the texts, symbol names and badge names its card shows.
 * The functions in candidate_card work on typed values and hold the rules; the CandidateCardFormat
 * methods take the loose values QML passes, parse them and forward. Input that cannot be read
 * leads to an empty text, zero bars or no badge rather than an error. Nothing is stored between
 * calls, so each result depends only on its arguments and the current translation.
 */
#include "app/Clips/CandidateCardFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "Platform/Json/RawEnum.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace candidate_card {
namespace {

// Whole seconds of a time that may be anything a row holds: not finite or negative reads 0, and
// absurd values are capped so the integer conversion stays defined.
long long wholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<long long>(std::trunc(std::min(seconds, 1e12)));
}

// Fractions are cut, not rounded: 75.9 reads 01:15. Hours are not split off, so 3600 reads 60:00,
// and the minutes grow past two digits when needed.
QString minutesSeconds(double seconds) {
  const long long s = wholeSeconds(seconds);
  return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

QString tr(const char* text) { return QCoreApplication::translate("CandidateCard", text); }

}  // namespace

// A missing score stays apart from a low one: it gives no tier at all, so no meter text is made
// for it.
std::optional<QualityTier> tierOf(std::optional<std::int64_t> qualityScore) {
  if (!qualityScore) return std::nullopt;
  return quality_tier::fromScore(*qualityScore);
}

// The tier's level doubles as the number of lit bars, out of quality_tier::levelCount.
int litBars(QualityTier tier) { return static_cast<int>(level(tier)); }

QString meterLabel(QualityTier tier) { return fromView(label(tier)); }

QString meterAccessibilityText(QualityTier tier) {
  // Each arg() fills the lowest marker still left, so the calls must keep the order label, lit
  // bars, total. The L in the markers formats the numbers for the locale.
  return QCoreApplication::translate("RecommendationMeter", "Recommendation: %1, %L2 of %L3")
      .arg(meterLabel(tier))
      .arg(litBars(tier))
      .arg(quality_tier::levelCount);
}

// Parts without data are left out together with their separator. Rank 2 of 9 with the defects "a"
// and "b" gives the label, then "#2 of 9", then "watch-outs: a, b", joined by middle dots.
QString meterSummary(QualityTier tier, std::optional<std::pair<std::int64_t, std::int64_t>> rank,
                     const QStringList& defectTexts) {
  QStringList parts{QStringLiteral("Recommendation: ") + meterLabel(tier)};
  if (rank) {
    parts << QStringLiteral("#%1 of %2").arg(QString::number(rank->first), QString::number(rank->second));
  }
  if (!defectTexts.isEmpty()) parts << QStringLiteral("watch-outs: ") + defectTexts.join(QStringLiteral(", "));
  return parts.join(QStringLiteral(" \u00B7 "));
}

// Both ends are cut to whole seconds separately, so the range can differ from durationText(),
// which rounds the real difference: 0.9 to 10.1 reads 00:00–00:10 here, but 9s there.
QString timeRange(double startSeconds, double endSeconds) {
  return minutesSeconds(startSeconds) + QChar(0x2013) + minutesSeconds(endSeconds);
}

QString durationText(double startSeconds, double endSeconds) {
  const double length = endSeconds - startSeconds;
  // std::round: halves away from zero (9.5 s reads 10s).
  const double rounded = std::isfinite(length) ? std::round(std::clamp(length, -1e12, 1e12)) : 0;
  return QString::asprintf("%llds", static_cast<long long>(rounded));
}

// Below one minute the text is seconds with a tenth, such as 12.3s; from one minute on it is
// minutes, two-digit seconds and a tenth. Negative and non-finite lengths read 0.0s.
QString hookLength(double coldOpenSeconds) {
  const double seconds = std::isfinite(coldOpenSeconds) ? std::clamp(coldOpenSeconds, 0.0, 1e9) : 0;
  // Tenths as "%.1f" rounds them; the minutes are split off afterwards, so the seconds part can
  // never read 60.0.
  const QString tenthsText = QString::asprintf("%.1f", seconds);
  // Reads the rounded text back as a count of tenths: all but the last two characters are whole
  // seconds, the last one is the tenth. 59.96 prints as "60.0", gives 600 and becomes 1:00.0;
  // 75.34 gives 753, which is one minute and 153 tenths, so 1:15.3.
  const long long tenths = tenthsText.left(tenthsText.size() - 2).toLongLong() * 10 + tenthsText.right(1).toLongLong();
  if (tenths < 600) return QString::asprintf("%lld.%llds", tenths / 10, tenths % 10);
  const long long minutes = tenths / 600;
  const long long rest = tenths % 600;
  return QString::asprintf("%lld:%02lld.%lld", minutes, rest / 10, rest % 10);
}

QString hookText(double coldOpenSeconds) { return tr("\u00B7 Hook %1").arg(hookLength(coldOpenSeconds)); }

// The order of the tests is the priority, as a card shows one badge. A rendered clip whose render
// is gone shows reclaimed even if it also has a framing issue. Before the rendered stage a missing
// render is normal and gets no badge.
Badge badgeFor(CandidateStage stage, bool renderAvailable, std::optional<FramingIssue> framingIssue) {
  if (stage == CandidateStage::degraded) return Badge::qualityDegraded;
  if (stage == CandidateStage::rendered && !renderAvailable) return Badge::reclaimed;
  if (framingIssue) return Badge::weakFraming;
  return Badge::none;
}

// Only weakFraming uses the issue, since its text depends on which one was found; without an issue
// that badge has no text.
QString badgeText(Badge badge, std::optional<FramingIssue> framingIssue) {
  switch (badge) {
    case Badge::qualityDegraded: return tr("Quality degraded");
    case Badge::reclaimed: return tr("Reclaimed \u00B7 Restyle to re-render");
    case Badge::weakFraming: return framingIssue ? fromView(warningText(*framingIssue)) : QString();
    case Badge::none: break;
  }
  return {};
}

// Only the reclaimed text differs when spoken: the middle dot of the visible version becomes two
// sentences.
QString badgeAccessibilityText(Badge badge, std::optional<FramingIssue> framingIssue) {
  if (badge == Badge::reclaimed) return tr("Render reclaimed. Restyle to re-render.");
  return badgeText(badge, framingIssue);
}

QString badgeSymbol(Badge badge) {
  switch (badge) {
    case Badge::qualityDegraded:
    case Badge::weakFraming: return QStringLiteral("exclamationmark.triangle.fill");
    case Badge::reclaimed: return QStringLiteral("arrow.triangle.2.circlepath");
    case Badge::none: break;
  }
  return {};
}

// Once any clip is selected, the control shows on the other cards too, so the selection can be
// extended without hovering first.
bool selectionControlShown(bool hovering, bool selected, bool anySelected) { return hovering || selected || anySelected; }

QString stillHelp(bool renderAvailable) { return renderAvailable ? tr("Play preview") : tr("Open editor"); }
QString selectionHelp(bool selected) { return selected ? tr("Deselect clip") : tr("Select clip"); }
QString selectionAccessibilityText(bool selected) { return selected ? tr("Selected") : tr("Not selected"); }
QString bodyAccessibilityText(const QString& shownTagline) { return tr("Edit clip: %1").arg(shownTagline); }

}  // namespace candidate_card

namespace {

// The role holds no value (undefined in QML) for a clip without a score.
std::optional<QualityTier> tierOfRole(const QVariant& qualityScore) {
  if (!qualityScore.isValid() || qualityScore.isNull()) return std::nullopt;
  bool ok = false;
  // Without the ok flag, a value that is not a number would count as a score of 0 and be given a
  // tier.
  const qlonglong score = qualityScore.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return candidate_card::tierOf(score);
}

// The reverse of CandidateCardFormat::tier(), and the names must match it exactly. A name changed
// on one side only would leave the meter with zero bars and no label.
std::optional<QualityTier> tierFromRaw(const QString& tier) {
  if (tier == u"strong") return QualityTier::strong;
  if (tier == u"good") return QualityTier::good;
  if (tier == u"fair") return QualityTier::fair;
  return std::nullopt;
}

// The issue travels with the badge because the weak-framing text is made from both.
struct BadgeInputs {
  candidate_card::Badge badge;
  std::optional<FramingIssue> issue;
};

// The single place where the raw strings become a badge, so name, text and symbol agree for the
// same row. An unknown stage counts as discovered, which can give neither the degraded nor the
// reclaimed badge; an unknown framing name counts as no issue.
BadgeInputs badgeOf(const QString& stage, bool renderAvailable, const QString& framingIssue) {
  const auto parsedStage = platform::fromRaw<CandidateStage>(stage.toStdString());
  const auto issue = platform::fromRaw<FramingIssue>(framingIssue.toStdString());
  return {candidate_card::badgeFor(parsedStage.value_or(CandidateStage::discovered), renderAvailable, issue), issue};
}

}  // namespace

// QML gets the tier as a name and passes it back to the meter methods below. An empty name stands
// for a clip without a usable score.
QString CandidateCardFormat::tier(const QVariant& qualityScore) const {
  const auto tier = tierOfRole(qualityScore);
  if (!tier) return {};
  switch (*tier) {
    case QualityTier::strong: return QStringLiteral("strong");
    case QualityTier::good: return QStringLiteral("good");
    case QualityTier::fair: return QStringLiteral("fair");
  }
  return {};
}

int CandidateCardFormat::litBars(const QString& tier) const {
  const auto parsed = tierFromRaw(tier);
  return parsed ? candidate_card::litBars(*parsed) : 0;
}

QString CandidateCardFormat::meterLabel(const QString& tier) const {
  const auto parsed = tierFromRaw(tier);
  return parsed ? candidate_card::meterLabel(*parsed) : QString();
}

QString CandidateCardFormat::meterAccessibilityText(const QString& tier) const {
  const auto parsed = tierFromRaw(tier);
  return parsed ? candidate_card::meterAccessibilityText(*parsed) : QString();
}

// A rank counts only when position and count are both above zero, so 0 can be passed for "not
// ranked". Without a tier the summary is empty, even if there are defects to list.
QString CandidateCardFormat::meterSummary(const QVariant& qualityScore, int rankPosition, int rankCount,
                                          const QStringList& defectTexts) const {
  const auto tier = tierOfRole(qualityScore);
  if (!tier) return {};
  std::optional<std::pair<std::int64_t, std::int64_t>> rank;
  if (rankPosition > 0 && rankCount > 0) rank = std::pair<std::int64_t, std::int64_t>{rankPosition, rankCount};
  return candidate_card::meterSummary(*tier, rank, defectTexts);
}

QString CandidateCardFormat::timeRange(double startSeconds, double endSeconds) const {
  return candidate_card::timeRange(startSeconds, endSeconds);
}

QString CandidateCardFormat::durationText(double startSeconds, double endSeconds) const {
  return candidate_card::durationText(startSeconds, endSeconds);
}

// The flag decides, not the length: a cold open of 0 seconds still reads "Hook 0.0s", while a clip
// without one gets no text.
QString CandidateCardFormat::hookText(bool hasColdOpen, double coldOpenSeconds) const {
  return hasColdOpen ? candidate_card::hookText(coldOpenSeconds) : QString();
}

// No badge is the word "none" here, whereas the text and symbol methods return an empty string for
// it.
QString CandidateCardFormat::badge(const QString& stage, bool renderAvailable, const QString& framingIssue) const {
  switch (badgeOf(stage, renderAvailable, framingIssue).badge) {
    case candidate_card::Badge::qualityDegraded: return QStringLiteral("qualityDegraded");
    case candidate_card::Badge::reclaimed: return QStringLiteral("reclaimed");
    case candidate_card::Badge::weakFraming: return QStringLiteral("weakFraming");
    case candidate_card::Badge::none: break;
  }
  return QStringLiteral("none");
}

QString CandidateCardFormat::badgeText(const QString& stage, bool renderAvailable, const QString& framingIssue) const {
  const BadgeInputs b = badgeOf(stage, renderAvailable, framingIssue);
  return candidate_card::badgeText(b.badge, b.issue);
}

QString CandidateCardFormat::badgeAccessibilityText(const QString& stage, bool renderAvailable,
                                                    const QString& framingIssue) const {
  const BadgeInputs b = badgeOf(stage, renderAvailable, framingIssue);
  return candidate_card::badgeAccessibilityText(b.badge, b.issue);
}

QString CandidateCardFormat::badgeSymbol(const QString& stage, bool renderAvailable, const QString& framingIssue) const {
  return candidate_card::badgeSymbol(badgeOf(stage, renderAvailable, framingIssue).badge);
}

}  // namespace kelvara
