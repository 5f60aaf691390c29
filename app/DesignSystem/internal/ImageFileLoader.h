#pragma once
// Reads and decodes image files on a small pool of background threads for the picture tiles.
//
// `load` returns at once; the result is delivered on the GUI thread to `receiver` (if it still
// exists) by calling `done(image)` — a null image when the file could not be read or decoded.
// The whole file is read and decoded at full size (no cache); only local files are read.
// The read is never interrupted: a caller that moved on drops the late result itself.
// At application exit the pool waits up to two seconds for reads still running.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kelvara::detail {

struct ImageFileLoader {
  static void load(const QString& path, QObject* receiver, std::function<void(QImage)> done);
};

}  // namespace kelvara::detail
