/*
 * Turns a clip's raw values into the numbers, texts and card choices that a preview pane binds to.
 * The functions in preview_pane do the work on plain numbers and enums; the PreviewPaneFormat
 * members are thin adapters that parse names into enums, call them and pack the results into
 * variant maps and lists. No state is kept between calls, so the caller carries values from one to
 * the next: the hookFraction that output returns is what durationBar expects. Unparsable names are
 * replaced by defaults or treated as none at that boundary, before the rules run.
 */
#include "app/Clips/PreviewPaneFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <charconv>

#include "Platform/Json/RawEnum.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace preview_pane {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("ClipEditorPreviewPane", text); }

// Output pixels of the frame height the bottom margin is given in.
constexpr double outputHeight = 1920;

}  // namespace

// The floor also catches an end before the start: 12 to 12.4 and 12 to 9 both give 1. The output
// length therefore stays above zero when it is used as a divisor.
double clipSeconds(double startSeconds, double endSeconds) {
  // fmax: a NaN length counts as the 1-second floor.
  return std::fmax(endSeconds - startSeconds, 1.0);
}

double hookSeconds(bool hookActive, double coldOpenStart, double coldOpenEnd) {
  // Returning before the subtraction means the cold-open times are ignored while the hook is off,
  // whatever they hold.
  if (!hookActive) return 0;
  // A cold open that ends before it starts plays nothing; it must not shorten the output.
  return std::fmax(coldOpenEnd - coldOpenStart, 0.0);
}

// A clip from 10 to 40 with a cold open from 5 to 8 gives 30 + 3 = 33 seconds and a hook fraction
// of 3 / 33, about 0.09.
Output output(double startSeconds, double endSeconds, bool hookActive, double coldOpenStart, double coldOpenEnd) {
  Output out;
  out.clipSeconds = clipSeconds(startSeconds, endSeconds);
  out.hookSeconds = hookSeconds(hookActive, coldOpenStart, coldOpenEnd);
  out.outputSeconds = out.clipSeconds + out.hookSeconds;
  out.hookFraction = hookActive && out.outputSeconds > 0 ? out.hookSeconds / out.outputSeconds : 0;
  return out;
}

DurationBar durationBar(double width, double hookFraction) {
  // The finite test has to come first: std::max(NaN, 0.0) returns the NaN, which would then spread
  // to each width.
  const double w = std::isfinite(width) ? std::max(width, 0.0) : 0;
  // Written as a negated comparison so that a NaN fraction also ends up with the single full-width
  // capsule.
  if (!(hookFraction > 0)) return {0, 0, w};
  DurationBar bar;
  bar.gap = 2;
  // The gap is taken out of the hook's share, not the clip's. Width 200 at 0.1 gives 18 + 2 + 180.
  // Width 100 at 0.03 would leave the hook 1 point, so the floor raises it to 4 and the clip gets
  // 94.
  bar.hookWidth = std::max(w * hookFraction - bar.gap, 4.0);
  bar.clipWidth = std::max(w - bar.hookWidth - bar.gap, 0.0);
  return bar;
}

QString secondsText(double seconds) {
  // to_chars ignores the locale: the figure always takes a full stop.
  char buffer[400];
  // The longest finite double has 309 digits before the point, so with sign, point and one decimal
  // it fits the buffer and the error code needs no check. to_chars writes no terminating zero,
  // hence the explicit length below.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1).ptr;
  return QString::fromLatin1(buffer, end - buffer) + QLatin1Char('s');
}

QString legendHookText(double hookSeconds) { return QStringLiteral("hook ") + secondsText(hookSeconds); }
QString legendClipText(double clipSeconds) { return QStringLiteral("clip ") + secondsText(clipSeconds); }

// The on flag follows the active argument alone. A missing cold open or a project without the card
// replaces only the value text, so callers must pass matching flags.
std::array<StateRow, 3> stateRows(bool usableColdOpen, bool hookActive, bool projectTaglineEnabled, bool taglineActive,
                                  bool captionsActive) {
  const auto onOff = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
  return {StateRow{QStringLiteral("Hook"), hookActive, usableColdOpen ? onOff(hookActive) : QStringLiteral("No teaser")},
          StateRow{QStringLiteral("Tagline"), taglineActive,
                   projectTaglineEnabled ? onOff(taglineActive) : QStringLiteral("Not in project")},
          StateRow{QStringLiteral("Captions"), captionsActive, onOff(captionsActive)}};
}

QString taglineKeyText(bool taglineActive, const QString& currentTaglineText) {
  return taglineActive ? currentTaglineText : QString();
}

double captionBottomPadding(CaptionStylePreset style, ContentLanguage language, double previewHeight) {
  // A preview that has no height yet gets no padding, and NaN or infinity cannot reach the layout.
  if (!std::isfinite(previewHeight) || previewHeight <= 0) return 0;
  // For example, a margin of 320 output pixels becomes 320 * 576 / 1920 = 96 in a preview 576
  // high.
  return TextStyle::captionPreset(style, language).bottomMargin * previewHeight / outputHeight;
}

// The order matters. Degraded wins even when a score exists, and a score is tested before a
// framing issue because the scored card has room for the framing line too.
VerdictKind verdictKind(CandidateStage stage, bool hasQualityScore, bool hasFramingIssue) {
  if (stage == CandidateStage::degraded) return VerdictKind::degraded;
  if (hasQualityScore) return VerdictKind::scored;
  return hasFramingIssue ? VerdictKind::framing : VerdictKind::none;
}

// An empty optional compares unequal to medium, so an absent risk shows no line.
bool showsIntegrityLine(std::optional<IntegrityRisk> risk) { return risk == IntegrityRisk::medium; }

QString rankText(std::int64_t position, std::int64_t count) {
  if (position <= 0 || count <= 0) return {};
  // The L markers format both numbers by the default locale, so large counts may get group
  // separators.
  return tr("#%L1 of %L2").arg(position).arg(count);
}

QString degradedText() { return tr("Quality degraded during render"); }
QString integrityText() { return QStringLiteral("May read out of context \u2014 check the cut."); }
QString verdictHeading() { return tr("AI verdict"); }
QString outputHeading() { return tr("Output"); }

}  // namespace preview_pane

namespace {

// Empty text means "none" and is not offered to the parser. Callers decide what an empty result
// stands for.
template <class E>
std::optional<E> rawOf(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return platform::fromRaw<E>(text.toStdString());
}

// Empty and unrecognised names both end at the fallback declared in the enum's traits.
template <class E>
E presetOf(const QString& text) {
  return rawOf<E>(text).value_or(platform::RawEnumTraits<E>::fallback);
}

ContentLanguage languageOf(const QString& text) { return rawOf<ContentLanguage>(text).value_or(ContentLanguage::english); }

// Keeps "no score" apart from a score of 0: undefined, null and non-numeric values give nullopt,
// while 0 is a real score and leads to the scored card.
std::optional<std::int64_t> scoreOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const qlonglong score = value.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return score;
}

QString tierName(QualityTier tier) {
  switch (tier) {
    case QualityTier::strong: return QStringLiteral("strong");
    case QualityTier::good: return QStringLiteral("good");
    case QualityTier::fair: return QStringLiteral("fair");
  }
  // Reached only by a value outside the enumerators. With no default label, compilers that warn
  // about switches can point out a tier added later.
  return {};
}

}  // namespace

// The map keys are the contract with QML. A renamed key does not fail the build; the reader just
// gets undefined.
QVariantMap PreviewPaneFormat::output(double startSeconds, double endSeconds, bool hookActive, double coldOpenStart,
                                      double coldOpenEnd) const {
  const auto o = preview_pane::output(startSeconds, endSeconds, hookActive, coldOpenStart, coldOpenEnd);
  return {{"clipSeconds", o.clipSeconds},
          {"hookSeconds", o.hookSeconds},
          {"outputSeconds", o.outputSeconds},
          {"hookFraction", o.hookFraction},
          {"outputText", preview_pane::secondsText(o.outputSeconds)},
          {"hookLegend", preview_pane::legendHookText(o.hookSeconds)},
          {"clipLegend", preview_pane::legendClipText(o.clipSeconds)}};
}

QVariantMap PreviewPaneFormat::durationBar(double width, double hookFraction) const {
  const auto bar = preview_pane::durationBar(width, hookFraction);
  return {{"hookWidth", bar.hookWidth}, {"gap", bar.gap}, {"clipWidth", bar.clipWidth}};
}

QVariantList PreviewPaneFormat::stateRows(bool usableColdOpen, bool hookActive, bool projectTaglineEnabled,
                                          bool taglineActive, bool captionsActive) const {
  QVariantList rows;
  for (const auto& row :
       preview_pane::stateRows(usableColdOpen, hookActive, projectTaglineEnabled, taglineActive, captionsActive)) {
    rows.append(QVariantMap{{"label", row.label}, {"on", row.on}, {"value", row.value}});
  }
  return rows;
}

double PreviewPaneFormat::captionBottomPadding(const QString& captionStyle, const QString& language,
                                               double previewHeight) const {
  return preview_pane::captionBottomPadding(presetOf<CaptionStylePreset>(captionStyle), languageOf(language),
                                            previewHeight);
}

QVariantMap PreviewPaneFormat::verdict(const QString& stage, const QVariant& qualityScore,
                                       const QStringList& defectTexts, const QString& integrityRisk,
                                       const QString& framingIssue, int rankPosition, int rankCount) const {
  const auto score = scoreOf(qualityScore);
  const auto framing = rawOf<FramingIssue>(framingIssue);
  // An unknown or empty stage counts as rendered, so the card then depends on the score and the
  // framing issue alone.
  const auto kind = preview_pane::verdictKind(rawOf<CandidateStage>(stage).value_or(CandidateStage::rendered),
                                              score.has_value(), framing.has_value());
  const QString framingLine = framing ? fromView(warningText(*framing)) : QString();
  // Each key is filled with an empty value first and the cases overwrite only what their card
  // shows, so bindings find the same keys for every kind.
  QVariantMap out{{"kind", QStringLiteral("none")},    {"tier", QString()},
                  {"rankText", QString()},             {"defectLines", QStringList()},
                  {"integrityLine", QString()},        {"framingLine", QString()},
                  {"degradedLine", QString()}};
  switch (kind) {
    case preview_pane::VerdictKind::none:
      break;
    case preview_pane::VerdictKind::degraded:
      // A score or framing issue that came along is dropped here; this card carries only its own
      // line.
      out["kind"] = QStringLiteral("degraded");
      out["degradedLine"] = preview_pane::degradedText();
      break;
    case preview_pane::VerdictKind::framing:
      out["kind"] = QStringLiteral("framing");
      out["framingLine"] = framingLine;
      break;
    case preview_pane::VerdictKind::scored:
      out["kind"] = QStringLiteral("scored");
      // Dereferencing is valid because verdictKind returns scored only when the score has a value.
      out["tier"] = tierName(quality_tier::fromScore(*score));
      out["rankText"] = preview_pane::rankText(rankPosition, rankCount);
      out["defectLines"] = defectTexts;
      out["integrityLine"] = preview_pane::showsIntegrityLine(rawOf<IntegrityRisk>(integrityRisk))
                                 ? preview_pane::integrityText()
                                 : QString();
      out["framingLine"] = framingLine;
      break;
  }
  return out;
}

}  // namespace kelvara
