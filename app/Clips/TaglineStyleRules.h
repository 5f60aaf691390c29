#pragma once
// The tagline style editor of one clip: the five styles it offers, which one is the clip's, the
// size label, whether "Use project default" is offered, and what a chip, the size slider and
// that button write.
//
// Contract
// - QML binds the inputs to the clip's editor context (effective style and size, whether the clip
//   has each override, the project's style and size) and calls the handlers. GUI thread only.
// - The clip keeps an override only where it differs from the project: choosing the project's
//   style removes the clip's style entry; a size exactly equal to the project's removes the size
//   entry (any other value, however close, is stored). Writes go to `viewModel`'s invokables for
//   `candidateId`; nothing is written without both.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/Clips/CandidatesViewModel.h"

namespace kelvara {

namespace tagline_style {

enum class Write { store, remove };

/// A chip of style `chosen`: remove the override when it is the project's style.
inline Write chipWrite(const QString& chosenRaw, const QString& projectRaw) {
  return chosenRaw == projectRaw ? Write::remove : Write::store;
}
/// A slider value: remove the override only when it equals the project's exactly (NaN never does).
inline Write sizeWrite(double value, double projectValue) {
  return value == projectValue ? Write::remove : Write::store;
}
inline bool showsProjectDefault(bool hasStyleOverride, bool hasFontScaleOverride) {
  return hasStyleOverride || hasFontScaleOverride;
}
/// The offered styles as {raw, name, selected}, in the editor's order (never none).
QVariantList chips(const QString& effectiveStyleRaw);

}  // namespace tagline_style

class TaglineStyleRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::CandidatesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY changed)
  Q_PROPERTY(QString candidateId MEMBER candidateId_ WRITE setCandidateId NOTIFY changed)
  Q_PROPERTY(QString taglineStyle MEMBER style_ WRITE setTaglineStyle NOTIFY changed)
  Q_PROPERTY(double taglineFontScale MEMBER scale_ WRITE setTaglineFontScale NOTIFY changed)
  Q_PROPERTY(bool hasTaglineStyleOverride MEMBER hasStyleOverride_ WRITE setHasTaglineStyleOverride NOTIFY changed)
  Q_PROPERTY(bool hasTaglineFontScaleOverride MEMBER hasScaleOverride_ WRITE setHasTaglineFontScaleOverride NOTIFY changed)
  Q_PROPERTY(QString projectTaglineStyle MEMBER projectStyle_ WRITE setProjectTaglineStyle NOTIFY changed)
  Q_PROPERTY(double projectTaglineFontScale MEMBER projectScale_ WRITE setProjectTaglineFontScale NOTIFY changed)
  /// {raw, name} of the five offered styles, in order (a fixed list, so the chips stay).
  Q_PROPERTY(QVariantList styles READ styles CONSTANT)
  /// {raw, name, selected} of the same styles.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  /// "%.2f×" of the effective size.
  Q_PROPERTY(QString scaleText READ scaleText NOTIFY changed)
  Q_PROPERTY(bool showProjectDefault READ showProjectDefault NOTIFY changed)

 public:
  explicit TaglineStyleRules(QObject* parent = nullptr);

  CandidatesViewModel* viewModel() const { return viewModel_.data(); }
  void setViewModel(CandidatesViewModel* vm);
  void setCandidateId(const QString& v) { assign(candidateId_, v); }
  void setTaglineStyle(const QString& v) { assign(style_, v); }
  void setTaglineFontScale(double v) { assign(scale_, v); }
  void setHasTaglineStyleOverride(bool v) { assign(hasStyleOverride_, v); }
  void setHasTaglineFontScaleOverride(bool v) { assign(hasScaleOverride_, v); }
  void setProjectTaglineStyle(const QString& v) { assign(projectStyle_, v); }
  void setProjectTaglineFontScale(double v) { assign(projectScale_, v); }

  static QVariantList styles();
  QVariantList chips() const { return tagline_style::chips(style_); }
  QString scaleText() const;
  bool showProjectDefault() const { return tagline_style::showsProjectDefault(hasStyleOverride_, hasScaleOverride_); }

  /// A chip was clicked.
  Q_INVOKABLE void pickStyle(const QString& raw);
  /// The slider moved to `value`.
  Q_INVOKABLE void writeSize(double value);
  /// Removes both the style and the size entry.
  Q_INVOKABLE void useProjectDefault();

 Q_SIGNALS:
  void changed();

 private:
  template <class T>
  void assign(T& field, const T& value) {
    // `!(a == b)`: a NaN always counts as a change.
    if (field == value) return;
    field = value;
    Q_EMIT changed();
  }
  bool canWrite() const { return viewModel_ && !candidateId_.isEmpty(); }

  QPointer<CandidatesViewModel> viewModel_;
  QString candidateId_;
  QString style_ = QStringLiteral("titleCardWhite");
  double scale_ = 1.0;
  bool hasStyleOverride_ = false;
  bool hasScaleOverride_ = false;
  QString projectStyle_ = QStringLiteral("titleCardWhite");
  double projectScale_ = 1.0;
};

}  // namespace kelvara
