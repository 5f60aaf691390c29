// Renders the application icon, the brand mark on a dark rounded tile, as PNG files in the
// freedesktop icon-theme layout: <out>/hicolor/<n>x<n>/apps/com.kelvaraworks.app.png.
// Usage: kelvara-make-icon <out-dir>. Exit 0 when every size was written.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/KelvaraMarkPainter.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvara-make-icon <out-dir>\n");
    return 2;
  }
  // Must be set before QGuiApplication is made, which picks its platform plugin then; "offscreen"
  // lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show outside the rounded corners.
    image.fill(Qt::transparent);
    {
      // The painter's scope ends before the image is saved, so drawing is finished by then.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath tile;
      // All measures scale with the size: at 64 the tile is inset by 2 to 60x60, and the mark by
      // 7.68 to 48.64 square.
      const double inset = size / 32.0;
      tile.addRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size * 0.22, size * 0.22);
      painter.fillPath(tile, kelvara::DSColor::bg1.toQColor());
      const double markInset = size * 0.12;
      kelvara::KelvaraMarkPainter::paint(painter, QRectF(markInset, markInset, size - 2 * markInset, size - 2 * markInset));
    }
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
    // The first failure ends the run; sizes already written stay on disk.
    if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/com.kelvaraworks.app.png"))) {
      std::fprintf(stderr, "kelvara-make-icon: could not write %s\n", dir.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
