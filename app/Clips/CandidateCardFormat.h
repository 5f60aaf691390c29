#pragma once
// What a clip card and its recommendation meter show, derived from the clip's values: the tier
// and its lit bars, the meter's label, accessibility text and summary, the information row's
// time range, duration and hook length, the one badge, and the card's help texts. Pure
// functions (any thread with a QCoreApplication for the localized ones); QML reaches them
// through the `CandidateCardFormat` singleton with the values of the clip list's roles.
//
// Numbers are written with a full stop and ASCII digits whatever the user's locale; only the
// counts inside localized sentences follow the locale.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "SharedModels/Clips/Candidate.h"

namespace kelvara {

namespace candidate_card {

/// The tier of a quality score by exact equality (5 strong, 4 good, anything else fair).
std::optional<QualityTier> tierOf(std::optional<std::int64_t> qualityScore);
/// 3, 2 or 1: the leftmost bars lit, out of 3.
int litBars(QualityTier tier);
/// "Strong", "Good", "Fair" (shown as is).
QString meterLabel(QualityTier tier);
/// "Recommendation: Good, 2 of 3".
QString meterAccessibilityText(QualityTier tier);
/// "Recommendation: Good · #2 of 9 · watch-outs: A, B"; the rank part only with a position and
/// a count, the watch-outs only when there are defects.
QString meterSummary(QualityTier tier, std::optional<std::pair<std::int64_t, std::int64_t>> rank,
                     const QStringList& defectTexts);

/// "01:15–01:33": whole seconds truncated toward zero, minutes and seconds "%02d:%02d".
QString timeRange(double startSeconds, double endSeconds);
/// "%llds": end − start rounded to whole seconds, halves away from zero.
QString durationText(double startSeconds, double endSeconds);
/// The cold open's length: negative clamped to 0, rounded to tenths first, then "4.2s" below
/// 60 s and "1:05.0" from there (so 119.96 s reads 2:00.0, never 1:60.0).
QString hookLength(double coldOpenSeconds);
/// "· Hook 4.2s".
QString hookText(double coldOpenSeconds);

enum class Badge { none, qualityDegraded, reclaimed, weakFraming };
/// The first that applies: degraded stage, a rendered clip whose file is gone, a framing issue.
Badge badgeFor(CandidateStage stage, bool renderAvailable, std::optional<FramingIssue> framingIssue);
QString badgeText(Badge badge, std::optional<FramingIssue> framingIssue);
/// What a screen reader says for the badge line.
QString badgeAccessibilityText(Badge badge, std::optional<FramingIssue> framingIssue);
/// The badge's symbol name ("" for none).
QString badgeSymbol(Badge badge);

/// The selection control shows under the pointer, on a selected clip, and on every card while
/// any clip is selected.
bool selectionControlShown(bool hovering, bool selected, bool anySelected);

QString stillHelp(bool renderAvailable);
QString selectionHelp(bool selected);
QString selectionAccessibilityText(bool selected);
/// "Edit clip: <tagline>".
QString bodyAccessibilityText(const QString& shownTagline);

}  // namespace candidate_card

/// QML singleton `CandidateCardFormat`: the functions above over the clip list's role values
/// (a quality score of -1 is "no score"; stage and framing issue as raw names, "" for none).
class CandidateCardFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit CandidateCardFormat(QObject* parent = nullptr) : QObject(parent) {}

  /// "strong", "good", "fair", or "" without a score.
  Q_INVOKABLE QString tier(const QVariant& qualityScore) const;
  /// The meter's values from a tier's raw name ("strong", "good", "fair"); 0 and "" for another.
  Q_INVOKABLE int litBars(const QString& tier) const;
  Q_INVOKABLE QString meterLabel(const QString& tier) const;
  Q_INVOKABLE QString meterAccessibilityText(const QString& tier) const;
  /// `rankPosition` 0 means unranked.
  Q_INVOKABLE QString meterSummary(const QVariant& qualityScore, int rankPosition, int rankCount,
                                   const QStringList& defectTexts) const;
  Q_INVOKABLE QString timeRange(double startSeconds, double endSeconds) const;
  Q_INVOKABLE QString durationText(double startSeconds, double endSeconds) const;
  /// "" when the clip has no cold open.
  Q_INVOKABLE QString hookText(bool hasColdOpen, double coldOpenSeconds) const;
  /// "none", "qualityDegraded", "reclaimed" or "weakFraming".
  Q_INVOKABLE QString badge(const QString& stage, bool renderAvailable, const QString& framingIssue) const;
  Q_INVOKABLE QString badgeText(const QString& stage, bool renderAvailable, const QString& framingIssue) const;
  Q_INVOKABLE QString badgeAccessibilityText(const QString& stage, bool renderAvailable,
                                             const QString& framingIssue) const;
  Q_INVOKABLE QString badgeSymbol(const QString& stage, bool renderAvailable, const QString& framingIssue) const;
  Q_INVOKABLE bool selectionControlShown(bool hovering, bool selected, int selectedCount) const {
    return candidate_card::selectionControlShown(hovering, selected, selectedCount > 0);
  }
  Q_INVOKABLE QString stillHelp(bool renderAvailable) const { return candidate_card::stillHelp(renderAvailable); }
  Q_INVOKABLE QString selectionHelp(bool selected) const { return candidate_card::selectionHelp(selected); }
  Q_INVOKABLE QString selectionAccessibilityText(bool selected) const {
    return candidate_card::selectionAccessibilityText(selected);
  }
  Q_INVOKABLE QString bodyAccessibilityText(const QString& shownTagline) const {
    return candidate_card::bodyAccessibilityText(shownTagline);
  }
};

}  // namespace kelvara
