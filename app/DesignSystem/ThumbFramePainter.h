#pragma once
// Paints the picture tile: backing, picture (image, placeholder or nothing), legibility
// gradient, label, time badge and progress bar, clipped to the tile's continuous rounded
// rectangle. Lengths in logical pixels inside the frame rectangle.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvara {

struct ThumbFrameContent {
  enum class Picture { image, placeholder, none };
  Picture picture = Picture::placeholder;
  QImage image;  ///< shown when picture is `image`
  /// Optional: `image` already cropped and scaled to the frame's device pixels (fitImage).
  /// Drawn as it is when its size is the frame's on the painter's device; else `image` is
  /// scaled while painting.
  QImage fitted;
  /// Optional: the placeholder artwork already painted at the frame's device pixels
  /// (placeholderImage). Drawn as it is when its size is the frame's on the painter's device;
  /// else the artwork is painted while painting.
  QImage placeholder;
  std::vector<QColor> palette;
  std::int64_t seed = 0;
  std::optional<QString> label;
  std::optional<QString> time;
  std::optional<double> progress;
  double cornerRadius = 0;
  /// > 0: everything is also clipped to the item box rounded with this radius (a tile set into
  /// a frame with larger corners, whose clip it must follow).
  double outerClipRadius = 0;
  QRectF outerClipBox;
};

struct ThumbFramePainter {
  /// The frame's size on the device, in whole pixels: what a fitted image must measure.
  static QSize devicePixelSize(const QSizeF& frame, double devicePixelRatio);
  /// `image` cropped to fill `frame` (logical size) and scaled smoothly to `pixels`. Blocking
  /// and thread-safe: made on a worker so that painting, which holds up the GUI thread, only
  /// copies pixels. Null when either size is empty.
  static QImage fitImage(const QImage& image, const QSizeF& frame, const QSize& pixels);
  /// The placeholder artwork for a frame of `frame` (logical size) at `pixels`: a kept copy, or
  /// painted now and kept. Blocking and thread-safe: the tile has it painted on a worker.
  static QImage placeholderImage(const std::vector<QColor>& palette, std::int64_t seed, const QSizeF& frame,
                                 const QSize& pixels);
  /// The kept copy only (null when none is kept): cheap enough for the GUI thread.
  static QImage keptPlaceholderImage(const std::vector<QColor>& palette, std::int64_t seed, const QSizeF& frame,
                                     const QSize& pixels);
  /// Every layer, inside `frame` (the aspect-fit rectangle the caller chose).
  static void paint(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content);
  /// Layers 1 and 2 only (backing and picture), clipped: what lies behind overlays drawn on the tile.
  static void paintPicture(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content);
};

}  // namespace kelvara
