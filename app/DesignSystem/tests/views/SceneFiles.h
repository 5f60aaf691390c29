#pragma once
// Where the view tests' scenes and test images live. Tests only.

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>

#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

/// `top` composited over an opaque `bottom` (8-bit, as the painter blends).
inline QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

inline std::filesystem::path scene(const char* name) { return std::filesystem::path(KELVARA_DS_SCENES_DIR) / name; }

/// A JPEG still of `size` in the scratch area: left half `left`, right half `right`.
inline std::filesystem::path writeTwoToneStill(const char* name, QSize size, QColor left, QColor right) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(left);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = size.width() / 2; x < size.width(); ++x) image.setPixelColor(x, y, right);
  }
  const auto path = makeTempDir("stills") / name;
  image.save(QString::fromStdString(path.string()), "JPEG", 95);
  return path;
}

}  // namespace kelvara::testing
