#pragma once
// The drop zone's reader: what a drop onto the import page's zone carried, as MIME data (each
// format's bytes, as the QML drop event gives them), made into the file URLs of its items in
// their order (DropItemReader). filesRead is emitted once per drop that yielded a file URL;
// every refused item is logged there. GUI thread only.

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class DropZoneReader : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit DropZoneReader(QObject* parent = nullptr) : QObject(parent) {}

  /// `data`: MIME type → the drop's data of that type (text or bytes).
  Q_INVOKABLE void read(const QVariantMap& data);

 Q_SIGNALS:
  void filesRead(const QList<QUrl>& urls);
};

}  // namespace kelvara
