#pragma once
// What the window tells a person after "Check now": a newer version with its download page, the
// latest version already running, or why the check failed. The texts are decided here; the
// window only shows them (Main.qml).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

struct UpdateCheckOutcome {
  Q_GADGET
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString message MEMBER message CONSTANT)
  Q_PROPERTY(QString acceptText MEMBER acceptText CONSTANT)
  Q_PROPERTY(QString cancelText MEMBER cancelText CONSTANT)
  Q_PROPERTY(QUrl downloadPage MEMBER downloadPage CONSTANT)

 public:
  QString title;
  QString message;
  /// Empty: the alert has only its cancel button.
  QString acceptText;
  QString cancelText;
  /// Opened by the accept button (an https page the feed named); empty when there is none.
  QUrl downloadPage;

  /// From SelfUpdater::updateCheckFinished. A newer version without a usable page still says
  /// so, without the button.
  static UpdateCheckOutcome of(bool updateAvailable, const QString& latestVersion, const QUrl& downloadPage,
                               const QString& error, const QString& currentVersion);
};

/// The presenter for QML: `UpdateCheckPresenter.outcome(…)`.
class UpdateCheckPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE kelvara::UpdateCheckOutcome outcome(bool updateAvailable, const QString& latestVersion,
                                                  const QUrl& downloadPage, const QString& error) const;
};

}  // namespace kelvara
