#pragma once
// QML `PassChainModel`: the pass chain's six rows for the run state it is given, as the chain's
// QML draws them. Keeps no run state: every change of an input notifies `rows`, which is derived
// afresh (PassChainRows) on each read. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/Processing/PassChainRows.h"

namespace kelvara {

class PassChainModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  /// Raw pass name ("discover"); "" before the first pass.
  Q_PROPERTY(QString currentPass READ currentPass WRITE setCurrentPass NOTIFY inputsChanged)
  /// Raw status name ("running"); an unknown text reads as pending.
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY inputsChanged)
  Q_PROPERTY(double passProgress READ passProgress WRITE setPassProgress NOTIFY inputsChanged)
  /// "" for none.
  Q_PROPERTY(QString statusDetail READ statusDetail WRITE setStatusDetail NOTIFY inputsChanged)
  /// "" for none.
  Q_PROPERTY(QString estimatedTimeRemaining READ estimatedTimeRemaining WRITE setEstimatedTimeRemaining NOTIFY inputsChanged)
  /// One map per pass in running order: pass, state ("upcoming", "active", "completed",
  /// "failed"), index, title, subtitle, itemText, percentText ("42%"), progress, timeText,
  /// isPaused.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY inputsChanged)

 public:
  explicit PassChainModel(QObject* parent = nullptr) : QObject(parent) {}

  QString currentPass() const { return currentPass_; }
  QString status() const { return status_; }
  double passProgress() const { return passProgress_; }
  QString statusDetail() const { return statusDetail_; }
  QString estimatedTimeRemaining() const { return eta_; }
  void setCurrentPass(const QString& v);
  void setStatus(const QString& v);
  void setPassProgress(double v);
  void setStatusDetail(const QString& v);
  void setEstimatedTimeRemaining(const QString& v);

  pass_chain::Inputs inputs() const;
  QVariantList rows() const;

  static QVariantMap rowMap(const pass_chain::Row& row);

 Q_SIGNALS:
  void inputsChanged();

 private:
  QString currentPass_;
  QString status_ = QStringLiteral("pending");
  double passProgress_ = 0;
  QString statusDetail_;
  QString eta_;
};

}  // namespace kelvara
