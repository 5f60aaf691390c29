/*
 * Rebuilds a QMimeData from the map, bytes as they are and other values as UTF-8 text, and runs it
 * through DropItemReader; filesRead is emitted before read returns.
 */
#include "app/Library/DropZoneReader.h"

#include <QMimeData>

#include "app/Library/DropItemReader.h"

namespace kelvara {

void DropZoneReader::read(const QVariantMap& data) {
  QMimeData mime;
  for (auto it = data.cbegin(); it != data.cend(); ++it) {
    const QVariant& value = it.value();
    mime.setData(it.key(), value.metaType() == QMetaType::fromType<QByteArray>() ? value.toByteArray()
                                                                                 : value.toString().toUtf8());
  }
  handleDrop(dropItemsFrom(mime), [this](QList<QUrl> urls) { Q_EMIT filesRead(urls); });
}

}  // namespace kelvara
