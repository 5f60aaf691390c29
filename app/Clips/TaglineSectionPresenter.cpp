/*
 * Decides what a tagline section displays and forwards the user's actions to a
 * CandidatesViewModel. The functions in tagline_section map flags, names and counts to states,
 * texts and colours, and the presenter's getters feed them its fields. Row events change only the
 * editing and hovered indexes here; the switch, the selection and the wording go to the view model
 * under the current candidate id. Editing takes two steps: one click selects a row, and a click on
 * the selected row opens it for editing.
 */
#include "app/Clips/TaglineSectionPresenter.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <cctype>

#include "Platform/Json/RawEnum.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Foundation/StyleNames.h"

namespace kelvara {
namespace tagline_section {
namespace {

// Presenter members spell out the translate call instead, because a plain tr inside them would
// find the QObject member, which looks texts up under another context.
QString tr(const char* text) { return QCoreApplication::translate("TunerTaglineSection", text); }

}  // namespace

// The project switch comes first: while it is off, the clip's own override has no effect on the
// body.
Body body(bool projectEnabled, bool hasEnabledOverride, bool enabledOverride) {
  if (!projectEnabled) return Body::projectOff;
  if (!cardOn(hasEnabledOverride, enabledOverride)) return Body::clipOff;
  return Body::list;
}

QString bodyName(Body body) {
  switch (body) {
    case Body::projectOff: return QStringLiteral("projectOff");
    case Body::clipOff: return QStringLiteral("clipOff");
    case Body::list: return QStringLiteral("list");
  }
  return {};
}

QString hintText(Body body) {
  switch (body) {
    case Body::projectOff: return tr("Tagline card is off for this project.");
    case Body::clipOff: return tr("No tagline card on this clip.");
    case Body::list: return {};
  }
  return {};
}

QString styleSummary(bool hasStyleOverride, bool hasFontScaleOverride, const QString& effectiveStyleRaw,
                     const QString& projectStyleRaw) {
  if (!hasStyleOverride && !hasFontScaleOverride) return tr("Project default style");
  // With only a font scale override the clip still uses the project's style, so that name is
  // shown. An unrecognised name gives an empty summary.
  const QString& raw = hasStyleOverride ? effectiveStyleRaw : projectStyleRaw;
  const auto preset = platform::fromRaw<TaglineCardStylePreset>(raw.toStdString());
  return preset ? style_names::taglineCardStyleDisplayName(*preset) : QString();
}

// Only exactly 1 takes the singular; 0 reads "0 AI variants".
QString countText(std::int64_t variants) {
  if (variants == 1) return tr("1 AI variant · the selected line is editable inline");
  return tr("%L1 AI variants · the selected line is editable inline").arg(static_cast<qlonglong>(variants));
}

// Empty text is blank too, as all_of holds for an empty range. The range test must precede
// isspace, which is undefined for values beyond unsigned char; it also makes a no-break space
// (U+00A0) count as text.
bool isBlank(const QString& text) {
  // The render's own test (ASCII white space only), so the row says "no card" exactly when the
  // render draws none.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && std::isspace(c.unicode()); });
}

RowLook rowLook(bool selected, bool editing, bool hovered) {
  RowLook look;
  // Fill and border rank the states differently: selection beats hover in the fill, editing beats
  // selection in the border. Hover never touches the border.
  look.fill = selected  ? DSColor::accent.withOpacity(0.06).toQColor()
              : hovered ? DSColor::white04.toQColor()
                        : ColorToken::white(0.025).toQColor();
  look.border = editing    ? DSColor::accentLine.toQColor()
                : selected ? DSColor::accentBorder.toQColor()
                           : DSColor::white06.toQColor();
  look.text = selected ? DSColor::textPrimary.toQColor() : DSColor::textSecondary.toQColor();
  look.bold = selected;
  return look;
}

}  // namespace tagline_section

namespace ts = tagline_section;

TaglineSectionPresenter::TaglineSectionPresenter(QObject* parent) : QObject(parent) {}

void TaglineSectionPresenter::setViewModel(CandidatesViewModel* vm) {
  if (viewModel_ == vm) return;
  viewModel_ = vm;
  Q_EMIT changed();
}

// Setting the same id again returns early, so an edit in progress survives it. The signal comes
// after all three fields are set, so listeners do not see the new clip with the old row indexes.
void TaglineSectionPresenter::setCandidateId(const QString& id) {
  if (candidateId_ == id) return;
  candidateId_ = id;
  // Editing and hover belong to the clip that was shown.
  editingIndex_ = -1;
  hoveredIndex_ = -1;
  Q_EMIT changed();
}

bool TaglineSectionPresenter::cardOn() const { return ts::cardOn(hasEnabledOverride_, taglineEnabled_); }

bool TaglineSectionPresenter::headerDimmed() const {
  return ts::headerDimmed(projectTaglineEnabled_, hasEnabledOverride_, taglineEnabled_);
}

QString TaglineSectionPresenter::bodyState() const {
  return ts::bodyName(ts::body(projectTaglineEnabled_, hasEnabledOverride_, taglineEnabled_));
}

QString TaglineSectionPresenter::hintText() const {
  return ts::hintText(ts::body(projectTaglineEnabled_, hasEnabledOverride_, taglineEnabled_));
}

QString TaglineSectionPresenter::styleSummary() const {
  return ts::styleSummary(hasStyleOverride_, hasScaleOverride_, taglineStyle_, projectStyle_);
}

QString TaglineSectionPresenter::countText() const { return ts::countText(taglines_.size()); }

bool TaglineSectionPresenter::lineBlank() const { return ts::isBlank(currentText_); }

QString TaglineSectionPresenter::blankLineNote() const {
  // The index can lie outside the rows; the current text then belongs to no visible line and gets
  // no note.
  const bool selectionShown = taglineIndex_ >= 0 && taglineIndex_ < rowCount();
  if (!selectionShown || !lineBlank()) return {};
  return QCoreApplication::translate("TunerTaglineSection", "The line is empty, so this clip shows no tagline card.");
}

QVariantList TaglineSectionPresenter::rows() const {
  QVariantList out;
  for (int i = 0; i < rowCount(); ++i) {
    const bool selected = i == taglineIndex_;
    // Both conditions are needed: if the selection moves from row 1 to row 2 while the editing
    // index is still 1, no row is drawn as editing.
    const bool editing = selected && editingIndex_ == i;
    const bool hovered = hoveredIndex_ == i;
    const auto look = ts::rowLook(selected, editing, hovered);
    // The selected row shows the current wording, which may differ from its entry in the list; the
    // others show their entries.
    const QString text = selected ? currentText_ : taglines_.at(i);
    // Only the selected row gets the placeholder and its dimmer colour. A blank row elsewhere
    // keeps its own text.
    const bool placeholder = selected && ts::isBlank(text);
    out << QVariantMap{{"text", placeholder ? QCoreApplication::translate("TunerTaglineSection", "Tagline text") : text},
                       {"selected", selected},
                       {"editing", editing},
                       {"hovered", hovered},
                       {"placeholder", placeholder},
                       {"fill", look.fill},
                       {"border", look.border},
                       {"textColor", placeholder ? DSColor::textTertiary.toQColor() : look.text},
                       {"bold", look.bold}};
  }
  return out;
}

void TaglineSectionPresenter::setCardOn(bool on) {
  if (viewModel_ && !candidateId_.isEmpty()) viewModel_->setTaglineEnabled(candidateId_, on);
}

// Returns true only when the click opens the row for editing. With row 0 selected, clicking row 2
// selects it and returns false; a second click, once the selected index is 2, returns true.
bool TaglineSectionPresenter::clickRow(int index) {
  if (index < 0 || index >= rowCount()) return false;
  if (index == taglineIndex_) {
    setLocal(editingIndex_, index);
    return true;
  }
  // The index comes first in this call, unlike the other view model calls here, which start with
  // the id.
  if (viewModel_ && !candidateId_.isEmpty()) viewModel_->selectTagline(index, candidateId_);
  setLocal(editingIndex_, -1);
  return false;
}

// Passes the wording on as it is edited and leaves the presenter's own copy alone.
void TaglineSectionPresenter::textEdited(const QString& text) {
  if (viewModel_ && !candidateId_.isEmpty()) viewModel_->setTaglineText(candidateId_, text);
}

// Only closes the editor: the text already went out through textEdited, so there is nothing left
// to send.
void TaglineSectionPresenter::submit() { setLocal(editingIndex_, -1); }

void TaglineSectionPresenter::focusLost() { setLocal(editingIndex_, -1); }

void TaglineSectionPresenter::hoverEntered(int index) { setLocal(hoveredIndex_, index); }

void TaglineSectionPresenter::hoverExited(int index) {
  // Moving from row 2 to row 3 can deliver the enter of 3 before the exit of 2. The late exit
  // finds 3 stored and must not clear it.
  if (hoveredIndex_ == index) setLocal(hoveredIndex_, -1);
}

}  // namespace kelvara
