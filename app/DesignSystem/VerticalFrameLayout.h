#pragma once
// The QML side of the vertical clip frame's geometry (FrameGeometry.h): give it the space the
// container offers and the caption text; bind the layers to what it computes. GUI thread only.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class VerticalFrameLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
  Q_PROPERTY(double availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY layoutChanged)
  Q_PROPERTY(QString captionText READ captionText WRITE setCaptionText NOTIFY captionChanged)
  /// The 9 : 16 frame, centred in the available space.
  Q_PROPERTY(QRectF frame READ frame NOTIFY layoutChanged)
  /// In frame coordinates from here on.
  Q_PROPERTY(QRectF guideOutline READ guideOutline NOTIFY layoutChanged)
  Q_PROPERTY(QVariantList chromeSegments READ chromeSegments NOTIFY layoutChanged)
  Q_PROPERTY(QPointF taglineCenter READ taglineCenter NOTIFY layoutChanged)
  Q_PROPERTY(QPointF captionCenter READ captionCenter NOTIFY layoutChanged)
  Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
  Q_PROPERTY(QString captionLead READ captionLead NOTIFY captionChanged)
  Q_PROPERTY(QString captionTail READ captionTail NOTIFY captionChanged)

 public:
  using QObject::QObject;

  double availableWidth() const { return availableWidth_; }
  double availableHeight() const { return availableHeight_; }
  QString captionText() const { return captionText_; }
  QRectF frame() const;
  QRectF guideOutline() const;
  QVariantList chromeSegments() const;
  QPointF taglineCenter() const;
  QPointF captionCenter() const;
  double contentWidth() const;
  QString captionLead() const { return lead_; }
  QString captionTail() const { return tail_; }

  void setAvailableWidth(double v);
  void setAvailableHeight(double v);
  void setCaptionText(const QString& v);

 signals:
  void layoutChanged();
  void captionChanged();

 private:
  double availableWidth_ = 0;
  double availableHeight_ = 0;
  QString captionText_;
  QString lead_;
  QString tail_;
};

}  // namespace kelvara
