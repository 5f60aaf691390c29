/*
 * Presents one clip of a view model as a flat set of values for the editor's bindings. The view
 * model and the clip id are set separately, in either order, and until both are there the getters
 * answer with defaults. Signals from the view model end in notify(), which drops the cached edit
 * and emits changed(), after which the getters are read again. Values come from three places: the
 * candidate itself, the project's settings, and the clip's live edit, which falls back to the
 * project where the clip has no value of its own.
 */
#include "app/Clips/ClipEditorContext.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "app/Clips/TunerParts.h"
#include "app/Clips/internal/ClipListRules.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/Foundation/QtText.h"

namespace kelvara {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ClipEditorContext::ClipEditorContext(QObject* parent) : QObject(parent) {}

void ClipEditorContext::setViewModel(CandidatesViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  // Drop the old view model's signals first, or it would keep notifying for a clip it no longer
  // supplies.
  for (auto& c : connections_) QObject::disconnect(c);
  viewModel_ = viewModel;
  if (viewModel) {
    const auto any = [this] { notify(); };
    // These signals name the clip they concern, so changes to other clips cause no re-evaluation
    // here. The id is read when the signal arrives, which is why setCandidateId() need not
    // reconnect. Letter case is ignored because the same id may be spelled in either case.
    const auto mine = [this](const QString& id) {
      if (id.compare(candidateIdText_, Qt::CaseInsensitive) == 0) notify();
    };
    using VM = CandidatesViewModel;
    // Each connection takes the next slot, so connections_ must have room for every connect call
    // below, eleven in all. A signal added here needs a slot of its own, otherwise the disconnect
    // loop above would miss it.
    int i = 0;
    connections_[i++] = connect(viewModel, &VM::editRevisionChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::candidatesChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::availableRenderIdsChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::clipEditsChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::projectDefaultsChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::videoChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::filterChanged, this, any);
    connections_[i++] = connect(viewModel, &VM::sortOrderChanged, this, any);
    // A live edit moves the edit revision too: listening to both would evaluate every binding
    // twice per keystroke. A render state is heard at once, before the revision moves.
    connections_[i++] = connect(viewModel, &VM::renderStateChanged, this, mine);
    connections_[i++] = connect(viewModel, &VM::clipCaptionCuesChanged, this, mine);
    // Bindings have to be read again once the view model is gone, and the edit cached from it must
    // go as well.
    connections_[i++] = connect(viewModel, &QObject::destroyed, this, any);
  }
  Q_EMIT viewModelChanged();
  notify();
}

void ClipEditorContext::setCandidateId(const QString& id) {
  if (id == candidateIdText_) return;
  candidateIdText_ = id;
  // The text is kept as given while the parsed id is used for lookups. Text that is no valid id
  // leaves clip_ empty, and the getters then behave as if no clip were chosen.
  clip_ = ClipID::parse(id.toStdString());
  Q_EMIT candidateIdChanged();
  notify();
}

void ClipEditorContext::notify() {
  // The cache must be cleared before the signal: directly connected handlers run inside the emit
  // and would otherwise read the old edit.
  current_.reset();
  Q_EMIT changed();
}

// Searches the candidate list on each call and returns a pointer into it, or null when the clip is
// not listed. Use the pointer at once and do not store it, since a change to the list can
// invalidate it.
const Candidate* ClipEditorContext::candidate() const {
  if (!viewModel_ || !clip_) return nullptr;
  const auto& all = viewModel_->candidates();
  const auto it = std::find_if(all.begin(), all.end(), [&](const Candidate& c) { return c.id == *clip_; });
  return it == all.end() ? nullptr : &*it;
}

// Looks up this clip in one of the view model's per-clip maps and returns a copy of the value. No
// clip and no entry both give nullopt. The map comes from the view model, so callers must check
// viewModel_ first.
template <class Map>
auto ClipEditorContext::entry(const Map& map) const -> std::optional<typename Map::mapped_type> {
  if (!clip_) return std::nullopt;
  const auto it = map.find(*clip_);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The clip's resolved edit, fetched on first use and shared by the getters until the next
// notify(). One change thus costs a single currentEdit() call however many bindings read it. The
// reference is good only until the cache is reset.
const ClipEdit& ClipEditorContext::current() const {
  if (!current_) current_ = viewModel_ && clip_ ? viewModel_->currentEdit(*clip_) : ClipEdit::defaultEdit();
  return *current_;
}

// ---- The clip ----------------------------------------------------------------------------------

double ClipEditorContext::startSeconds() const {
  const Candidate* c = candidate();
  return c ? c->startSeconds : 0.0;
}
double ClipEditorContext::endSeconds() const {
  const Candidate* c = candidate();
  return c ? c->endSeconds : 0.0;
}

int ClipEditorContext::clipNumber() const {
  if (!viewModel_ || !clip_) return 0;
  // The number is the clip's row in the displayed model plus one, so it follows what the list
  // shows and the first row is 1.
  return viewModel_->displayedModel().rowOf(*clip_) + 1;
}

// Padded to two digits: 7 becomes "07", while 123 stays as it is.
QString ClipEditorContext::clipNumberText() const { return QStringLiteral("%1").arg(clipNumber(), 2, 10, QLatin1Char('0')); }

QString ClipEditorContext::timeLineText() const {
  const Candidate* c = candidate();
  if (!c) return {};
  const double length = c->endSeconds - c->startSeconds;
  // Converting a number that is not finite to an integer is undefined, so such a length becomes 0.
  // The length is rounded from the raw seconds: 12.4 to 45.0 is 32.6 and shows as 33, which can
  // differ from the gap between the two printed times.
  const double rounded = std::isfinite(length) ? std::round(length) : 0.0;
  return tr("%1 – %2 · %3s")
      .arg(formatMinutesSeconds(c->startSeconds), formatMinutesSeconds(c->endSeconds))
      .arg(static_cast<qlonglong>(rounded));
}

QStringList ClipEditorContext::taglines() const {
  QStringList out;
  if (const Candidate* c = candidate(); c && c->taglines) {
    for (const auto& t : *c->taglines) out << qs(t.text);
  }
  return out;
}

bool ClipEditorContext::hasColdOpen() const {
  const Candidate* c = candidate();
  return c && c->coldOpen;
}
double ClipEditorContext::coldOpenStart() const {
  const Candidate* c = candidate();
  return c && c->coldOpen ? c->coldOpen->startSeconds : 0.0;
}
double ClipEditorContext::coldOpenEnd() const {
  const Candidate* c = candidate();
  return c && c->coldOpen ? c->coldOpen->endSeconds : 0.0;
}
// Stricter than hasColdOpen(), which only asks whether the candidate carries a cold open; here the
// clip list's own rule decides.
bool ClipEditorContext::usableColdOpen() const {
  const Candidate* c = candidate();
  return c && clip_list::usableColdOpen(*c);
}

QUrl ClipEditorContext::thumbnailUrl() const {
  const Candidate* c = candidate();
  return c && c->thumbnailPath ? QUrl::fromLocalFile(qs(*c->thumbnailPath)) : QUrl();
}
int ClipEditorContext::paletteIndex() const {
  const Candidate* c = candidate();
  // Keyed by the video, so clips of one video share a palette; paletteSeed() then varies the
  // drawing by clip.
  return c ? static_cast<int>(placeholderPaletteIndex(c->videoId)) : 0;
}
int ClipEditorContext::paletteSeed() const {
  // Any stable-per-run number in 1...997 will do: it only varies the placeholder's drawing.
  return clip_ ? 1 + static_cast<int>(qHash(candidateIdText_.toUpper()) % 997u) : 1;
}
QString ClipEditorContext::stage() const {
  const Candidate* c = candidate();
  return c ? rawName(c->stage) : QString();
}
QVariant ClipEditorContext::qualityScore() const {
  const Candidate* c = candidate();
  // An invalid QVariant means there is no score, which QML can tell apart from a score of 0.
  return c && c->qualityScore ? QVariant(static_cast<int>(*c->qualityScore)) : QVariant();
}
QString ClipEditorContext::framingIssue() const {
  const Candidate* c = candidate();
  return c && c->framingIssue ? rawName(*c->framingIssue) : QString();
}
QStringList ClipEditorContext::defectTexts() const {
  QStringList out;
  if (const Candidate* c = candidate(); c && c->defects) {
    for (const auto& code : *c->defects) out << qs(Candidate::defectDisplayText(code));
  }
  return out;
}
QString ClipEditorContext::integrityRisk() const {
  const Candidate* c = candidate();
  return c && c->integrityRisk ? rawName(*c->integrityRisk) : QString();
}
int ClipEditorContext::rankPosition() const {
  if (!viewModel_ || !clip_) return 0;
  // A position of 0 stands for no rank. rankCount() asks the same rule, so the two values agree
  // for the same candidates.
  const auto rank = clip_list::rankPosition(viewModel_->candidates(), *clip_);
  return rank ? static_cast<int>(rank->position) : 0;
}
int ClipEditorContext::rankCount() const {
  if (!viewModel_ || !clip_) return 0;
  const auto rank = clip_list::rankPosition(viewModel_->candidates(), *clip_);
  return rank ? static_cast<int>(rank->count) : 0;
}
QString ClipEditorContext::videoId() const { return viewModel_ ? viewModel_->videoId() : QString(); }

// ---- The project ---------------------------------------------------------------------------------

bool ClipEditorContext::projectTaglineEnabled() const { return !viewModel_ || viewModel_->projectTaglineEnabled(); }
// Without a view model the project's switches read as on.
bool ClipEditorContext::projectColdOpenEnabled() const { return !viewModel_ || viewModel_->projectColdOpenEnabled(); }
QString ClipEditorContext::projectTaglineStyle() const {
  return viewModel_ ? viewModel_->projectTaglineCardStyleText() : rawName(TaglineCardStylePreset::titleCardWhite);
}
double ClipEditorContext::projectTaglineFontScale() const {
  return viewModel_ ? viewModel_->projectTaglineCardFontScale() : 1.0;
}
QString ClipEditorContext::projectCaptionStyle() const {
  return viewModel_ ? viewModel_->projectCaptionStyleText() : rawName(CaptionStylePreset::boldWord);
}
double ClipEditorContext::projectCaptionFontScale() const { return viewModel_ ? viewModel_->projectCaptionFontScale() : 1.0; }
QString ClipEditorContext::accentHex() const {
  return viewModel_ ? viewModel_->projectAccentPrimary() : qs(AccentPalette::gold().primary);
}
QString ClipEditorContext::language() const {
  // The conditional produces a temporary optional, which the const reference keeps alive until the
  // function returns. A missing video and a video without a language both end up as English.
  const auto& video = viewModel_ ? viewModel_->libraryVideo() : std::nullopt;
  return rawName(video && video->contentLanguage ? *video->contentLanguage : ContentLanguage::english);
}

// ---- The live edit --------------------------------------------------------------------------------

int ClipEditorContext::taglineIndex() const {
  if (!viewModel_) return 0;
  // A clip without a stored selection uses its first tagline, index 0.
  return static_cast<int>(entry(viewModel_->liveEdits().taglineSelections).value_or(0));
}
bool ClipEditorContext::hasTaglineTextEdit() const {
  // Needed beside taglineTextEdit(), which returns empty text both for no edit and for an edit to
  // empty text.
  return viewModel_ && entry(viewModel_->liveEdits().taglineTextEdits).has_value();
}
QString ClipEditorContext::taglineTextEdit() const {
  return viewModel_ ? qs(entry(viewModel_->liveEdits().taglineTextEdits).value_or("")) : QString();
}
QString ClipEditorContext::currentTaglineText() const {
  const Candidate* c = candidate();
  if (!c || !viewModel_) return {};
  return qs(clip_list::shownTagline(*c, entry(viewModel_->liveEdits().taglineTextEdits),
                                    entry(viewModel_->liveEdits().taglineSelections)));
}
bool ClipEditorContext::taglineEnabled() const { return current().taglineEnabled; }
bool ClipEditorContext::hasTaglineEnabledOverride() const {
  // The resolved edit holds a plain bool that cannot show whether the clip chose it, so the
  // override map is asked instead. The captions and intro overrides work the same way.
  return viewModel_ && entry(viewModel_->liveEdits().taglineEnabledOverrides).has_value();
}
// The project's switch and the clip's must both be on; a clip cannot turn its tagline on while the
// project has taglines off.
bool ClipEditorContext::taglineActive() const { return projectTaglineEnabled() && taglineEnabled(); }
QString ClipEditorContext::taglineStyle() const {
  const auto style = current().taglineStyle;
  // The edit leaves the style empty when the clip follows the project, so its presence alone
  // answers hasTaglineStyleOverride(). The font scales and the caption style follow this pattern
  // too.
  return style ? rawName(*style) : projectTaglineStyle();
}
bool ClipEditorContext::hasTaglineStyleOverride() const { return current().taglineStyle.has_value(); }
double ClipEditorContext::taglineFontScale() const {
  return current().taglineFontScale.value_or(projectTaglineFontScale());
}
bool ClipEditorContext::hasTaglineFontScaleOverride() const { return current().taglineFontScale.has_value(); }
bool ClipEditorContext::captionsEnabled() const { return current().captionsEnabled; }
bool ClipEditorContext::hasCaptionsOverride() const {
  return viewModel_ && entry(viewModel_->liveEdits().captionOverrides).has_value();
}
QString ClipEditorContext::captionStyle() const {
  const auto style = current().captionStyle;
  return style ? rawName(*style) : projectCaptionStyle();
}
bool ClipEditorContext::hasCaptionStyleOverride() const { return current().captionStyle.has_value(); }
double ClipEditorContext::captionFontScale() const {
  return current().captionFontScale.value_or(projectCaptionFontScale());
}
bool ClipEditorContext::hasCaptionFontScaleOverride() const { return current().captionFontScale.has_value(); }
bool ClipEditorContext::captionTextEdited() const { return current().captionTextOverrides.has_value(); }
bool ClipEditorContext::introEnabled() const { return current().introEnabled; }
bool ClipEditorContext::hasIntroOverride() const {
  return viewModel_ && entry(viewModel_->liveEdits().introEnabledOverrides).has_value();
}
// Three conditions: the clip has a cold open that can be used, the project allows cold opens, and
// the clip's own intro switch is on.
bool ClipEditorContext::hookActive() const { return usableColdOpen() && projectColdOpenEnabled() && introEnabled(); }

// ---- What follows --------------------------------------------------------------------------------

int ClipEditorContext::changeCount() const { return viewModel_ && clip_ ? viewModel_->changeCount(*clip_) : 0; }
bool ClipEditorContext::hasUnappliedChanges() const { return viewModel_ && clip_ && viewModel_->hasUnappliedChanges(*clip_); }
// Compares the whole edit, so one differing field is enough for false. With no view model or no
// clip, current() is the default edit and this is true.
bool ClipEditorContext::atDefault() const { return current() == ClipEdit::defaultEdit(); }
bool ClipEditorContext::isRendering() const { return viewModel_ && clip_ && viewModel_->isRendering(*clip_); }
bool ClipEditorContext::renderFailed() const {
  if (!viewModel_) return false;
  const auto state = entry(viewModel_->renderState());
  // A clip with no render state has not failed, so a missing entry gives false.
  return state && state->kind == CandidatesViewModel::RenderState::Kind::failed;
}
QString ClipEditorContext::renderError() const {
  if (!viewModel_ || !renderFailed()) return {};
  // The entry is dereferenced without a test of its own; renderFailed() has just found it, so that
  // check must stay ahead of this line.
  return qs(entry(viewModel_->renderState())->message);
}
QUrl ClipEditorContext::renderUrl() const {
  return viewModel_ && clip_ ? viewModel_->renderURL(*clip_).value_or(QUrl()) : QUrl();
}
bool ClipEditorContext::renderedClipHasHook() const { return viewModel_ && clip_ && viewModel_->renderedClipHasHook(*clip_); }

bool ClipEditorContext::hasCaptionCues() const {
  if (!viewModel_) return false;
  const auto cues = entry(viewModel_->clipCaptionCues());
  // Both a missing entry and an empty cue list count as having no cues.
  return cues && !cues->empty();
}

QVariantList ClipEditorContext::captionCues() const {
  QVariantList out;
  if (!viewModel_) return out;
  const auto cues = entry(viewModel_->clipCaptionCues());
  if (!cues) return out;
  for (const auto& cue : *cues) {
    // The keys are a contract with the readers: CaptionLineListModel looks up "id", "rangeText"
    // and "text" by these names. "text" is the cue's own wording; the current wording comes from
    // captionLines() and is matched to the cue by index.
    out << QVariantMap{{QStringLiteral("id"), qs(cue.id.uuidString())},
                       {QStringLiteral("start"), cue.startTime},
                       {QStringLiteral("end"), cue.endTime},
                       {QStringLiteral("text"), qs(cue.text)},
                       {QStringLiteral("rangeText"), QStringLiteral("%1 – %2").arg(formatMinutesSeconds(cue.startTime),
                                                                                   formatMinutesSeconds(cue.endTime))}};
  }
  return out;
}

QStringList ClipEditorContext::captionLines() const {
  QStringList out;
  if (!viewModel_ || !clip_) return out;
  for (const auto& line : viewModel_->captionLines(*clip_)) out << qs(line);
  return out;
}
QString ClipEditorContext::firstCaptionLine() const {
  return viewModel_ ? viewModel_->firstCaptionLine(candidateIdText_) : QString();
}
bool ClipEditorContext::hasFirstCaptionLine() const {
  if (!viewModel_ || !clip_) return false;
  // Asks the shared rule whether a first line exists instead of testing the text of
  // firstCaptionLine() for emptiness.
  return clip_edits::firstCaptionLine(viewModel_->captionLines(*clip_)).has_value();
}
QString ClipEditorContext::highlightWord() const {
  return viewModel_ ? viewModel_->previewHighlightWord(candidateIdText_) : QString();
}

QString ClipEditorContext::formatMinutesSeconds(double seconds) { return kelvara::formatMinutesSeconds(seconds); }

bool ClipEditorContext::isCaptionLineEdited(int index) const {
  // The index is a position among the caption lines, the same one CaptionLineListModel uses for
  // its rows. It is passed on without a range check here.
  return viewModel_ && clip_ && viewModel_->isCaptionLineEdited(*clip_, index);
}

}  // namespace kelvara
