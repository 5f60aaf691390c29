#pragma once
// The tagline card section of the clip editor's tuner: what it shows for one clip and what each
// of its controls writes.
//
// Contract
// - QML binds the inputs to the clip's editor context (project switch, the clip's switch entry,
//   selection, variants, shown wording, style overrides) and calls the handlers; the outputs are
//   NOTIFY properties that follow every input at once. GUI thread only.
// - Local state: the row being edited and the row under the pointer (-1 = none). Both end when
//   `candidateId` changes; editing also ends by submit, by losing the focus, or by choosing
//   another row.
// - Writes go straight to `viewModel`'s invokables for `candidateId`; nothing is written without
//   both. The switch stores true and false alike; typing stores the field's whole text on every
//   change, whatever it is; choosing a row goes through selectTagline, which drops the typed
//   wording. Submitting writes nothing and starts no render.
// - A blank wording (empty or ASCII white space only) draws no card: the row says so instead of
//   showing an empty line (`lineBlank`, the rows' `placeholder`).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

#include "app/Clips/CandidatesViewModel.h"

namespace kelvara {

namespace tagline_section {

enum class Body { projectOff, clipOff, list };

/// Whether the clip shows a card of its own: its entry, on when there is none.
inline bool cardOn(bool hasEnabledOverride, bool enabledOverride) { return !hasEnabledOverride || enabledOverride; }
/// Dimmed when the project's card is off or the clip's entry says off.
inline bool headerDimmed(bool projectEnabled, bool hasEnabledOverride, bool enabledOverride) {
  return !projectEnabled || !cardOn(hasEnabledOverride, enabledOverride);
}
Body body(bool projectEnabled, bool hasEnabledOverride, bool enabledOverride);
/// "projectOff", "clipOff", "list".
QString bodyName(Body body);
/// The hint of an off state ("" for the list).
QString hintText(Body body);
/// "Project default style" without any style or size override; else the name of the effective
/// style (the override, or the project's when only the size is overridden).
QString styleSummary(bool hasStyleOverride, bool hasFontScaleOverride, const QString& effectiveStyleRaw,
                     const QString& projectStyleRaw);
/// "1 AI variant · …" for one, "%L1 AI variants · …" for any other count (0 included).
QString countText(std::int64_t variants);
/// Nothing to draw: empty or ASCII white space only (what the render draws no card for).
bool isBlank(const QString& text);

struct RowLook {
  QColor fill;
  QColor border;
  QColor text;
  bool bold = false;
};
RowLook rowLook(bool selected, bool editing, bool hovered);

}  // namespace tagline_section

class TaglineSectionPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::CandidatesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY changed)
  Q_PROPERTY(QString candidateId READ candidateId WRITE setCandidateId NOTIFY changed)
  // Inputs (the editor context's values of the clip).
  Q_PROPERTY(bool projectTaglineEnabled MEMBER projectTaglineEnabled_ WRITE setProjectTaglineEnabled NOTIFY changed)
  Q_PROPERTY(bool hasTaglineEnabledOverride MEMBER hasEnabledOverride_ WRITE setHasTaglineEnabledOverride NOTIFY changed)
  Q_PROPERTY(bool taglineEnabled MEMBER taglineEnabled_ WRITE setTaglineEnabled NOTIFY changed)
  Q_PROPERTY(int taglineIndex MEMBER taglineIndex_ WRITE setTaglineIndex NOTIFY changed)
  Q_PROPERTY(QStringList taglines MEMBER taglines_ WRITE setTaglines NOTIFY changed)
  Q_PROPERTY(QString currentTaglineText MEMBER currentText_ WRITE setCurrentTaglineText NOTIFY changed)
  Q_PROPERTY(bool hasTaglineStyleOverride MEMBER hasStyleOverride_ WRITE setHasTaglineStyleOverride NOTIFY changed)
  Q_PROPERTY(bool hasTaglineFontScaleOverride MEMBER hasScaleOverride_ WRITE setHasTaglineFontScaleOverride NOTIFY changed)
  Q_PROPERTY(QString taglineStyle MEMBER taglineStyle_ WRITE setTaglineStyle NOTIFY changed)
  Q_PROPERTY(QString projectTaglineStyle MEMBER projectStyle_ WRITE setProjectTaglineStyle NOTIFY changed)
  // Local state.
  Q_PROPERTY(int editingIndex READ editingIndex NOTIFY changed)
  Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY changed)
  // Outputs.
  Q_PROPERTY(bool cardOn READ cardOn NOTIFY changed)
  Q_PROPERTY(bool headerDimmed READ headerDimmed NOTIFY changed)
  /// The switch exists only while the project's card is on.
  Q_PROPERTY(bool showToggle READ projectTaglineEnabled NOTIFY changed)
  Q_PROPERTY(QString bodyState READ bodyState NOTIFY changed)
  Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
  Q_PROPERTY(QString styleSummary READ styleSummary NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
  /// One map per variant: text, selected, editing, hovered, placeholder (the selected row's
  /// wording is blank and "text" is the field's placeholder), fill, border, textColor, bold.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool lineBlank READ lineBlank NOTIFY changed)
  /// Under the list while the chosen line is blank: no card will be drawn.
  Q_PROPERTY(QString blankLineNote READ blankLineNote NOTIFY changed)

 public:
  explicit TaglineSectionPresenter(QObject* parent = nullptr);

  CandidatesViewModel* viewModel() const { return viewModel_.data(); }
  void setViewModel(CandidatesViewModel* vm);
  QString candidateId() const { return candidateId_; }
  void setCandidateId(const QString& id);
  void setProjectTaglineEnabled(bool v) { assign(projectTaglineEnabled_, v); }
  void setHasTaglineEnabledOverride(bool v) { assign(hasEnabledOverride_, v); }
  void setTaglineEnabled(bool v) { assign(taglineEnabled_, v); }
  void setTaglineIndex(int v) { assign(taglineIndex_, v); }
  void setTaglines(const QStringList& v) { assign(taglines_, v); }
  void setCurrentTaglineText(const QString& v) { assign(currentText_, v); }
  void setHasTaglineStyleOverride(bool v) { assign(hasStyleOverride_, v); }
  void setHasTaglineFontScaleOverride(bool v) { assign(hasScaleOverride_, v); }
  void setTaglineStyle(const QString& v) { assign(taglineStyle_, v); }
  void setProjectTaglineStyle(const QString& v) { assign(projectStyle_, v); }

  bool projectTaglineEnabled() const { return projectTaglineEnabled_; }
  int editingIndex() const { return editingIndex_; }
  int hoveredIndex() const { return hoveredIndex_; }
  bool cardOn() const;
  bool headerDimmed() const;
  QString bodyState() const;
  QString hintText() const;
  QString styleSummary() const;
  QString countText() const;
  int rowCount() const { return static_cast<int>(taglines_.size()); }
  QVariantList rows() const;
  bool lineBlank() const;
  QString blankLineNote() const;

  /// The header switch.
  Q_INVOKABLE void setCardOn(bool on);
  /// A click on row i (or its pencil when it is the selected row): the selected row starts
  /// editing; any other row is chosen. Returns true when the row is now being edited (the
  /// view then gives its field the focus).
  Q_INVOKABLE bool clickRow(int index);
  /// The field's whole text after a change.
  Q_INVOKABLE void textEdited(const QString& text);
  /// Return in the field.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void focusLost();
  Q_INVOKABLE void hoverEntered(int index);
  /// Clears the hover only when it is still this row (the next row's entry may come first).
  Q_INVOKABLE void hoverExited(int index);

 Q_SIGNALS:
  void changed();

 private:
  template <class T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
  }
  void setLocal(int& field, int value) { assign(field, value); }

  QPointer<CandidatesViewModel> viewModel_;
  QString candidateId_;
  bool projectTaglineEnabled_ = true;
  bool hasEnabledOverride_ = false;
  bool taglineEnabled_ = true;
  int taglineIndex_ = 0;
  QStringList taglines_;
  QString currentText_;
  bool hasStyleOverride_ = false;
  bool hasScaleOverride_ = false;
  QString taglineStyle_ = QStringLiteral("titleCardWhite");
  QString projectStyle_ = QStringLiteral("titleCardWhite");
  int editingIndex_ = -1;
  int hoveredIndex_ = -1;
};

}  // namespace kelvara
