#pragma once
// What the clip editor's preview pane and its verdict card show, derived from the clip's values
// and its live edit: the output length and the duration bar, the legend, the three state rows,
// the caption sample's bottom padding, the tagline card's key text, and which verdict card the
// clip gets with its lines. Pure functions (the localized texts need a QCoreApplication); QML
// reaches them through the `PreviewPaneFormat` singleton with the editor context's values.
//
// Times are seconds. Numbers are written with a full stop whatever the user's locale.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"

namespace kelvara {

namespace preview_pane {

/// The clip's own length as the output counts it: end − start, at least 1 (NaN counts as 1).
double clipSeconds(double startSeconds, double endSeconds);
/// The hook's length when the hook plays: cold-open end − start, never below 0; 0 otherwise.
double hookSeconds(bool hookActive, double coldOpenStart, double coldOpenEnd);

struct Output {
  double clipSeconds = 0;
  double hookSeconds = 0;
  double outputSeconds = 0;
  double hookFraction = 0;  ///< of the output; 0 without a hook
};
Output output(double startSeconds, double endSeconds, bool hookActive, double coldOpenStart, double coldOpenEnd);

struct DurationBar {
  double hookWidth = 0;  ///< 0: no hook capsule
  double gap = 0;
  double clipWidth = 0;
};
/// The bar across `width` points: with a hook share f > 0 a hook capsule of max(width·f − 2, 4),
/// a gap of 2 and the clip capsule in what remains; otherwise one capsule across the width.
DurationBar durationBar(double width, double hookFraction);

/// "%.1fs": "33.0s".
QString secondsText(double seconds);
/// The legend's items: "hook 3.0s" and "clip 30.0s".
QString legendHookText(double hookSeconds);
QString legendClipText(double clipSeconds);

struct StateRow {
  QString label;
  bool on = false;
  QString value;
  bool operator==(const StateRow&) const = default;
};
/// Hook, Tagline, Captions, in that order. The hook row reads "No teaser" without a usable cold
/// open, the tagline row "Not in project" while the project has no tagline card.
std::array<StateRow, 3> stateRows(bool usableColdOpen, bool hookActive, bool projectTaglineEnabled, bool taglineActive,
                                  bool captionsActive);

/// The text the tagline card is drawn with: the shown wording while the card is on, else "".
QString taglineKeyText(bool taglineActive, const QString& currentTaglineText);

/// The caption sample's distance from the preview's bottom: the style's bottom margin of the
/// 1920-pixel output scaled to a preview `previewHeight` points high.
double captionBottomPadding(CaptionStylePreset style, ContentLanguage language, double previewHeight);

enum class VerdictKind { none, degraded, framing, scored };
/// The first rule that applies: a degraded render; no score and no framing issue (nothing); no
/// score with a framing issue; a score.
VerdictKind verdictKind(CandidateStage stage, bool hasQualityScore, bool hasFramingIssue);
/// Only a medium risk is worth the line (a high one is cut by the analysis itself).
bool showsIntegrityLine(std::optional<IntegrityRisk> risk);
/// "#2 of 9"; "" without a rank (a position or count of 0 or less).
QString rankText(std::int64_t position, std::int64_t count);

QString degradedText();
QString integrityText();
QString verdictHeading();
QString outputHeading();

}  // namespace preview_pane

/// QML singleton `PreviewPaneFormat`: the functions above over the editor context's values
/// (presets, languages, stages, risks and framing issues as raw names, "" for none).
class PreviewPaneFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit PreviewPaneFormat(QObject* parent = nullptr) : QObject(parent) {}

  /// {clipSeconds, hookSeconds, outputSeconds, hookFraction, outputText, hookLegend, clipLegend}.
  Q_INVOKABLE QVariantMap output(double startSeconds, double endSeconds, bool hookActive, double coldOpenStart,
                                 double coldOpenEnd) const;
  /// {hookWidth, gap, clipWidth}.
  Q_INVOKABLE QVariantMap durationBar(double width, double hookFraction) const;
  /// [{label, on, value}] × 3.
  Q_INVOKABLE QVariantList stateRows(bool usableColdOpen, bool hookActive, bool projectTaglineEnabled,
                                     bool taglineActive, bool captionsActive) const;
  Q_INVOKABLE QString taglineKeyText(bool taglineActive, const QString& currentTaglineText) const {
    return preview_pane::taglineKeyText(taglineActive, currentTaglineText);
  }
  Q_INVOKABLE double captionBottomPadding(const QString& captionStyle, const QString& language,
                                          double previewHeight) const;
  /// {kind: "none" | "degraded" | "framing" | "scored", tier, rankText, defectLines,
  ///  integrityLine, framingLine} ("" and [] for what the card does not show).
  Q_INVOKABLE QVariantMap verdict(const QString& stage, const QVariant& qualityScore, const QStringList& defectTexts,
                                  const QString& integrityRisk, const QString& framingIssue, int rankPosition,
                                  int rankCount) const;
  Q_INVOKABLE QString outputHeading() const { return preview_pane::outputHeading(); }
  Q_INVOKABLE QString verdictHeading() const { return preview_pane::verdictHeading(); }
};

}  // namespace kelvara
