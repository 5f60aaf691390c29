#pragma once
// Reads and decodes one picture file for the picture tiles. Blocking: called on a worker
// (BackgroundWork), never on the GUI thread.
//
// The whole file is read and decoded at full size (no cache). A null image when the file
// could not be read or decoded.

#include <QImage>
#include <QString>

namespace kelvara::detail {

QImage readImageFile(const QString& path);

}  // namespace kelvara::detail
