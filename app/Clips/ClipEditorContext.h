/*
 * Makes one clip readable from QML: a view model and a candidate id go in, and the remaining
 * properties are getters that share one notify signal. A single emission therefore makes QML
 * re-read each bound property, which is why the clip's effective edit is cached between changes.
 * The footer and hook presenters also build on this class: they copy a handful of getters into a
 * plain struct, apply their own display rules, and forward changed() as their own signal.
 */
#pragma once
// What the clip editor shows of one clip, as observable properties: the clip's facts, the
// project's defaults, the live edit's effective values and what follows from them (change count,
// render state, caption lines). One per opened clip; the editor's sections bind to it and write
// through the view model.
//
// - Read side only. Every property notifies through `changed()`, which fires on any change the
//   view model reports that can touch the clip (its live edit, applied edit, render state, caption
//   cues, the clips, the list's order, the project defaults, the video).
// - The tagline, hook and captions shown follow the render's own rules (ClipRenderService), so
//   what the editor previews is what Apply renders.
// - GUI thread only; values are computed on read (the clip's effective edit once per change).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "app/Clips/CandidatesViewModel.h"

namespace kelvara {

class ClipEditorContext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::CandidatesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(QString candidateId READ candidateId WRITE setCandidateId NOTIFY candidateIdChanged)

  // The clip
  Q_PROPERTY(bool hasCandidate READ hasCandidate NOTIFY changed)
  Q_PROPERTY(double startSeconds READ startSeconds NOTIFY changed)
  Q_PROPERTY(double endSeconds READ endSeconds NOTIFY changed)
  Q_PROPERTY(int clipNumber READ clipNumber NOTIFY changed)
  Q_PROPERTY(QString clipNumberText READ clipNumberText NOTIFY changed)
  Q_PROPERTY(QString timeLineText READ timeLineText NOTIFY changed)
  Q_PROPERTY(QStringList taglines READ taglines NOTIFY changed)
  Q_PROPERTY(bool hasColdOpen READ hasColdOpen NOTIFY changed)
  Q_PROPERTY(double coldOpenStart READ coldOpenStart NOTIFY changed)
  Q_PROPERTY(double coldOpenEnd READ coldOpenEnd NOTIFY changed)
  Q_PROPERTY(bool usableColdOpen READ usableColdOpen NOTIFY changed)
  Q_PROPERTY(QUrl thumbnailUrl READ thumbnailUrl NOTIFY changed)
  Q_PROPERTY(int paletteIndex READ paletteIndex NOTIFY changed)
  Q_PROPERTY(int paletteSeed READ paletteSeed NOTIFY changed)
  Q_PROPERTY(QString stage READ stage NOTIFY changed)
  Q_PROPERTY(QVariant qualityScore READ qualityScore NOTIFY changed)
  Q_PROPERTY(QString framingIssue READ framingIssue NOTIFY changed)
  Q_PROPERTY(QStringList defectTexts READ defectTexts NOTIFY changed)
  Q_PROPERTY(QString integrityRisk READ integrityRisk NOTIFY changed)
  Q_PROPERTY(int rankPosition READ rankPosition NOTIFY changed)
  Q_PROPERTY(int rankCount READ rankCount NOTIFY changed)
  Q_PROPERTY(QString videoId READ videoId NOTIFY changed)

  // The project
  Q_PROPERTY(bool projectTaglineEnabled READ projectTaglineEnabled NOTIFY changed)
  Q_PROPERTY(bool projectColdOpenEnabled READ projectColdOpenEnabled NOTIFY changed)
  Q_PROPERTY(QString projectTaglineStyle READ projectTaglineStyle NOTIFY changed)
  Q_PROPERTY(double projectTaglineFontScale READ projectTaglineFontScale NOTIFY changed)
  Q_PROPERTY(QString projectCaptionStyle READ projectCaptionStyle NOTIFY changed)
  Q_PROPERTY(double projectCaptionFontScale READ projectCaptionFontScale NOTIFY changed)
  Q_PROPERTY(QString accentHex READ accentHex NOTIFY changed)
  Q_PROPERTY(QString language READ language NOTIFY changed)

  // The live edit
  Q_PROPERTY(int taglineIndex READ taglineIndex NOTIFY changed)
  Q_PROPERTY(bool hasTaglineTextEdit READ hasTaglineTextEdit NOTIFY changed)
  Q_PROPERTY(QString taglineTextEdit READ taglineTextEdit NOTIFY changed)
  Q_PROPERTY(QString currentTaglineText READ currentTaglineText NOTIFY changed)
  Q_PROPERTY(bool taglineEnabled READ taglineEnabled NOTIFY changed)
  Q_PROPERTY(bool hasTaglineEnabledOverride READ hasTaglineEnabledOverride NOTIFY changed)
  Q_PROPERTY(bool taglineActive READ taglineActive NOTIFY changed)
  Q_PROPERTY(QString taglineStyle READ taglineStyle NOTIFY changed)
  Q_PROPERTY(bool hasTaglineStyleOverride READ hasTaglineStyleOverride NOTIFY changed)
  Q_PROPERTY(double taglineFontScale READ taglineFontScale NOTIFY changed)
  Q_PROPERTY(bool hasTaglineFontScaleOverride READ hasTaglineFontScaleOverride NOTIFY changed)
  Q_PROPERTY(bool captionsEnabled READ captionsEnabled NOTIFY changed)
  Q_PROPERTY(bool hasCaptionsOverride READ hasCaptionsOverride NOTIFY changed)
  Q_PROPERTY(QString captionStyle READ captionStyle NOTIFY changed)
  Q_PROPERTY(bool hasCaptionStyleOverride READ hasCaptionStyleOverride NOTIFY changed)
  Q_PROPERTY(double captionFontScale READ captionFontScale NOTIFY changed)
  Q_PROPERTY(bool hasCaptionFontScaleOverride READ hasCaptionFontScaleOverride NOTIFY changed)
  Q_PROPERTY(bool captionTextEdited READ captionTextEdited NOTIFY changed)
  Q_PROPERTY(bool introEnabled READ introEnabled NOTIFY changed)
  Q_PROPERTY(bool hasIntroOverride READ hasIntroOverride NOTIFY changed)
  Q_PROPERTY(bool hookActive READ hookActive NOTIFY changed)

  // What follows
  Q_PROPERTY(int changeCount READ changeCount NOTIFY changed)
  Q_PROPERTY(bool hasUnappliedChanges READ hasUnappliedChanges NOTIFY changed)
  Q_PROPERTY(bool atDefault READ atDefault NOTIFY changed)
  Q_PROPERTY(bool isRendering READ isRendering NOTIFY changed)
  Q_PROPERTY(bool renderFailed READ renderFailed NOTIFY changed)
  Q_PROPERTY(QString renderError READ renderError NOTIFY changed)
  Q_PROPERTY(QUrl renderUrl READ renderUrl NOTIFY changed)
  Q_PROPERTY(bool renderedClipHasHook READ renderedClipHasHook NOTIFY changed)
  Q_PROPERTY(bool hasCaptionCues READ hasCaptionCues NOTIFY changed)
  Q_PROPERTY(QVariantList captionCues READ captionCues NOTIFY changed)
  Q_PROPERTY(QStringList captionLines READ captionLines NOTIFY changed)
  Q_PROPERTY(QString firstCaptionLine READ firstCaptionLine NOTIFY changed)
  Q_PROPERTY(bool hasFirstCaptionLine READ hasFirstCaptionLine NOTIFY changed)
  Q_PROPERTY(QString highlightWord READ highlightWord NOTIFY changed)

 public:
  // QML creates the object with no arguments and assigns the properties afterwards, in an order
  // not to be relied on. Getters can therefore be read while the view model, the id or both are
  // still unset.
  explicit ClipEditorContext(QObject* parent = nullptr);

  // Null before the first assignment, and again once the view model has been destroyed, because
  // the QPointer clears itself.
  CandidatesViewModel* viewModel() const { return viewModel_; }
  void setViewModel(CandidatesViewModel* viewModel);
  QString candidateId() const { return candidateIdText_; }
  void setCandidateId(const QString& id);

  /// The clip, when the view model lists it.
  const Candidate* candidate() const;
  // Returns the stored id without asking the view model, so a value here does not prove that the
  // clip is listed; hasCandidate() answers that.
  std::optional<ClipID> clipId() const { return clip_; }

  // Looks the clip up again on each read; no pointer to it is kept in a field, so a list that
  // changes underneath leaves nothing stale here.
  bool hasCandidate() const { return candidate() != nullptr; }
  double startSeconds() const;
  double endSeconds() const;
  int clipNumber() const;
  QString clipNumberText() const;
  QString timeLineText() const;
  QStringList taglines() const;
  bool hasColdOpen() const;
  // A plain double cannot say "no cold open", so check hasColdOpen() or usableColdOpen() before
  // using the start or end. The hook card copies both values unconditionally but formats them only
  // when the cold open is usable.
  double coldOpenStart() const;
  double coldOpenEnd() const;
  bool usableColdOpen() const;
  QUrl thumbnailUrl() const;
  int paletteIndex() const;
  int paletteSeed() const;
  QString stage() const;
  // A QVariant rather than a number, so that a clip without a score can be told apart from one
  // scoring 0.
  QVariant qualityScore() const;
  QString framingIssue() const;
  QStringList defectTexts() const;
  QString integrityRisk() const;
  int rankPosition() const;
  int rankCount() const;
  QString videoId() const;

  bool projectTaglineEnabled() const;
  bool projectColdOpenEnabled() const;
  QString projectTaglineStyle() const;
  double projectTaglineFontScale() const;
  QString projectCaptionStyle() const;
  double projectCaptionFontScale() const;
  QString accentHex() const;
  QString language() const;

  int taglineIndex() const;
  // QML receives a null and an empty QString alike, so this flag is what separates a tagline
  // edited to empty text from one not edited.
  bool hasTaglineTextEdit() const;
  QString taglineTextEdit() const;
  QString currentTaglineText() const;
  bool taglineEnabled() const;
  // taglineEnabled() gives only the resulting value: true can come from the project default or
  // from the clip's own entry. This flag, like the other override flags, tells the two cases
  // apart.
  bool hasTaglineEnabledOverride() const;
  bool taglineActive() const;
  QString taglineStyle() const;
  bool hasTaglineStyleOverride() const;
  double taglineFontScale() const;
  bool hasTaglineFontScaleOverride() const;
  bool captionsEnabled() const;
  bool hasCaptionsOverride() const;
  QString captionStyle() const;
  bool hasCaptionStyleOverride() const;
  double captionFontScale() const;
  bool hasCaptionFontScaleOverride() const;
  bool captionTextEdited() const;
  bool introEnabled() const;
  bool hasIntroOverride() const;
  bool hookActive() const;

  int changeCount() const;
  // Drives the footer's Apply button and whether Reset asks first. The footer takes it separately
  // from changeCount() and does not derive one from the other.
  bool hasUnappliedChanges() const;
  // Independent of hasUnappliedChanges(): an edit put back to the default after an Apply can be at
  // default and still pending. The footer then offers Apply while Reset is off.
  bool atDefault() const;
  bool isRendering() const;
  // Read it together with isRendering(): the footer shows the failure only when this is true and
  // no render is running.
  bool renderFailed() const;
  QString renderError() const;
  QUrl renderUrl() const;
  // Describes the applied render, not the live edit, so it can differ from hookActive() until the
  // next Apply. The hook card uses it to choose between enabling Preview and showing the hint.
  bool renderedClipHasHook() const;
  // ClipEditorScreen requests the cues when a clip is set, so bindings may run before they have
  // arrived; changed() brings them up to date later.
  bool hasCaptionCues() const;
  QVariantList captionCues() const;
  QStringList captionLines() const;
  QString firstCaptionLine() const;
  bool hasFirstCaptionLine() const;
  QString highlightWord() const;

  Q_INVOKABLE static QString formatMinutesSeconds(double seconds);
  // A method call has no notify signal, so a QML binding on it is not re-evaluated by changed()
  // alone; it must also read a notifying property such as captionLines.
  Q_INVOKABLE bool isCaptionLineEdited(int index) const;

 Q_SIGNALS:
  void viewModelChanged();
  void candidateIdChanged();
  // Carries no hint of what changed, so receivers re-read whatever they show.
  void changed();

 private:
  // Takes only the map, so the key comes from this object's own state. The optional keeps "no
  // entry" distinct from an entry holding a default value such as false or 0.
  template <class Map>
  auto entry(const Map& map) const -> std::optional<typename Map::mapped_type>;
  /// The clip's effective edit, computed once per change rather than once per property read.
  const ClipEdit& current() const;
  void notify();

  // Not owned. It turns null if the view model dies first, so test it before each use.
  QPointer<CandidatesViewModel> viewModel_;
  QString candidateIdText_;
  std::optional<ClipID> clip_;
  // Mutable so that const getters can fill it on first use. It must be emptied before changed() is
  // emitted: directly connected receivers read back during the emission and would otherwise get
  // the previous edit. Do not hold a reference into it across a change.
  mutable std::optional<ClipEdit> current_;
  // Fixed size: watching one more view model signal means raising this number as well.
  QMetaObject::Connection connections_[11];
};

}  // namespace kelvara
