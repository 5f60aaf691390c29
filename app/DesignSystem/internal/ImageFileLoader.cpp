/*
 * Reads all the bytes before decoding, so a failed read yields a null image, not a partial
 * picture.
 */
#include "app/DesignSystem/internal/ImageFileLoader.h"

#include <QFile>

namespace kelvara::detail {

QImage readImageFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {};
  return QImage::fromData(bytes);
}

}  // namespace kelvara::detail
