#pragma once
// What the clip editor's footer (TunerFooter.qml) shows for one clip: the last re-render's
// failure, how many controls differ from the applied render, the reset command and the apply
// control in one of its three forms.
//
// - The failure banner shows while the clip's last re-render failed, with the view model's
//   message as it is; a new Apply (rendering) hides it.
// - The count shows from one change up, never while rendering: "1 change", "%1 changes".
// - Apply is the accent button (Return applies) while something is pending and nothing renders,
//   the "Re-rendering…" pill while the clip renders, and inert otherwise.
// - Reset is off at the AI default (drawn faint even under the pointer); with pending changes it
//   asks first, otherwise it resets at once (nothing unapplied can be lost).
// The pure function holds the rules; the QML element reads them off a ClipEditorContext and
// notifies `changed` whenever the context does. GUI thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Clips/ClipEditorContext.h"

namespace kelvara {

namespace tuner_footer {

enum class ApplyForm { accent, rendering, inert };

struct Facts {
  bool renderFailed = false;
  QString renderError;
  int changeCount = 0;
  bool rendering = false;
  bool pending = false;
  bool atDefault = true;
  bool hoveringReset = false;
};

struct Look {
  bool bannerShown = false;
  QString bannerMessage;
  QString countText;  ///< "" when no count shows
  ApplyForm applyForm = ApplyForm::inert;
  bool resetEnabled = false;
  QColor resetColor;
  bool resetAsksFirst = false;
};

Look lookOf(const Facts& facts);
/// "1 change", "%1 changes" (the plural also for 0).
QString changeCountText(int changes);

}  // namespace tuner_footer

class FooterPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::ClipEditorContext* context READ context WRITE setContext NOTIFY contextChanged)
  Q_PROPERTY(bool hoveringReset READ hoveringReset WRITE setHoveringReset NOTIFY changed)
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
  Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(ApplyForm applyForm READ applyForm NOTIFY changed)
  /// Return applies: only the accent form has the shortcut.
  Q_PROPERTY(bool returnApplies READ returnApplies NOTIFY changed)
  Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY changed)
  Q_PROPERTY(QColor resetColor READ resetColor NOTIFY changed)
  Q_PROPERTY(bool resetAsksFirst READ resetAsksFirst NOTIFY changed)

 public:
  enum ApplyForm { Accent, Rendering, Inert };
  Q_ENUM(ApplyForm)

  explicit FooterPresenter(QObject* parent = nullptr);

  ClipEditorContext* context() const { return context_; }
  void setContext(ClipEditorContext* context);
  bool hoveringReset() const { return hoveringReset_; }
  void setHoveringReset(bool hovering);

  tuner_footer::Look look() const;
  bool bannerShown() const { return look().bannerShown; }
  QString bannerMessage() const { return look().bannerMessage; }
  QString countText() const { return look().countText; }
  ApplyForm applyForm() const;
  bool returnApplies() const { return applyForm() == Accent; }
  bool resetEnabled() const { return look().resetEnabled; }
  QColor resetColor() const { return look().resetColor; }
  bool resetAsksFirst() const { return look().resetAsksFirst; }

 Q_SIGNALS:
  void contextChanged();
  void changed();

 private:
  QPointer<ClipEditorContext> context_;
  QMetaObject::Connection connection_;
  bool hoveringReset_ = false;
};

}  // namespace kelvara
