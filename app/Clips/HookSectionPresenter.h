#pragma once
// What the clip editor's hook card (TunerIntroSection.qml) shows for one clip: whether the clip
// has a hook to tune at all, the switch, the body under it, the source range of the quote and
// whether Preview may play the teaser of the last applied render.
//
// - The hook card needs a usable cold open (starting at least 0.5 s into the clip) in a project
//   whose renders have the hook teaser on; otherwise the card says there is none and offers
//   nothing. The project's switch gates Preview too: a render made without teasers has none.
// - The switch reads the clip's entry (on without one); off dims the header and replaces the
//   range row by the "off" line.
// - Preview plays only a render that has a teaser, and not while one is playing; without such a
//   render the hint asks for an Apply.
// The pure function below holds the rules; the QML element reads them off a ClipEditorContext
// and notifies `changed` whenever the context does. GUI thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Clips/ClipEditorContext.h"

namespace kelvara {

namespace hook_section {

struct Facts {
  bool usableColdOpen = false;
  double coldOpenStart = 0;
  double coldOpenEnd = 0;
  bool projectColdOpenEnabled = true;
  bool introEnabled = true;  ///< the clip's entry, on without one
  bool renderedClipHasHook = false;
  bool previewActive = false;
};

struct Look {
  bool hookCard = false;
  bool switchOn = true;
  bool dimmed = false;
  bool hookOff = false;  ///< the body is the "off" line instead of the range row
  QString sourceRangeText;
  bool previewEnabled = false;
  QColor previewLabelColor;
  bool hintVisible = false;
};

Look lookOf(const Facts& facts);

/// "From source 1:05 – 1:12 · 7.0s": start and end as m:ss, the length to one decimal.
QString sourceRangeText(double startSeconds, double endSeconds);

}  // namespace hook_section

class HookSectionPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::ClipEditorContext* context READ context WRITE setContext NOTIFY contextChanged)
  Q_PROPERTY(bool previewActive READ previewActive WRITE setPreviewActive NOTIFY changed)
  Q_PROPERTY(bool hookCard READ hookCard NOTIFY changed)
  Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
  Q_PROPERTY(bool dimmed READ dimmed NOTIFY changed)
  Q_PROPERTY(bool hookOff READ hookOff NOTIFY changed)
  Q_PROPERTY(QString sourceRangeText READ sourceRangeText NOTIFY changed)
  Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY changed)
  Q_PROPERTY(QColor previewLabelColor READ previewLabelColor NOTIFY changed)
  Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY changed)

 public:
  explicit HookSectionPresenter(QObject* parent = nullptr);

  ClipEditorContext* context() const { return context_; }
  void setContext(ClipEditorContext* context);
  bool previewActive() const { return previewActive_; }
  void setPreviewActive(bool active);

  hook_section::Look look() const;
  bool hookCard() const { return look().hookCard; }
  bool switchOn() const { return look().switchOn; }
  bool dimmed() const { return look().dimmed; }
  bool hookOff() const { return look().hookOff; }
  QString sourceRangeText() const { return look().sourceRangeText; }
  bool previewEnabled() const { return look().previewEnabled; }
  QColor previewLabelColor() const { return look().previewLabelColor; }
  bool hintVisible() const { return look().hintVisible; }

 Q_SIGNALS:
  void contextChanged();
  void changed();

 private:
  QPointer<ClipEditorContext> context_;
  QMetaObject::Connection connection_;
  bool previewActive_ = false;
};

}  // namespace kelvara
