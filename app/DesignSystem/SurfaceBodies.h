/*
 * Exposes the measures of two surfaces as QML elements whose properties read through to shared
 * style values. The well's radius alone can be written, and its change signal also covers the
 * content radius computed from it.
 */
#pragma once
// The QML side of the two surfaces (LabelStyles.h holds their measures). GUI thread only.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

// Holds no state: the colours are CONSTANT, so bindings read them without a notify signal.
class ElevatedCardBody : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor fillTop READ fillTop CONSTANT)
  Q_PROPERTY(QColor fillBottom READ fillBottom CONSTANT)
  Q_PROPERTY(QColor edgeTop READ edgeTop CONSTANT)
  Q_PROPERTY(QColor edgeBottom READ edgeBottom CONSTANT)

 public:
  using QObject::QObject;
  QColor fillTop() const;
  QColor fillBottom() const;
  QColor edgeTop() const;
  QColor edgeBottom() const;
};

class InsetWellBody : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(double contentRadius READ contentRadius NOTIFY radiusChanged)
  Q_PROPERTY(double padding READ padding CONSTANT)
  Q_PROPERTY(QColor fill READ fill CONSTANT)
  Q_PROPERTY(QColor edgeTop READ edgeTop CONSTANT)
  Q_PROPERTY(QColor edgeBottom READ edgeBottom CONSTANT)

 public:
  using QObject::QObject;
  double radius() const { return radius_; }
  // Has no field of its own; it is worked out from radius_ at each read, which is why it shares
  // radiusChanged.
  double contentRadius() const;
  double padding() const;
  QColor fill() const;
  QColor edgeTop() const;
  QColor edgeBottom() const;
  void setRadius(double v);

 signals:
  void radiusChanged();

 private:
  // Applies until setRadius stores another value; setting 12 first emits nothing.
  double radius_ = 12;
};

}  // namespace kelvara
