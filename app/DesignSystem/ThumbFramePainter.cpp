/*
 * Paints a tile in layers: backing colour, picture or placeholder, then the text gradient, label,
 * time badge and progress bar. paint() leaves the lower layers to paintPicture() and adds the
 * overlays under the same clip shape. Copies prepared beforehand are used when their pixel size
 * matches what the painter needs; otherwise drawPicture() falls back to scaling the image or to
 * the placeholder cache. That cache is shared between threads behind a mutex, while clip shapes
 * are kept per thread and need no lock.
 */
#include "app/DesignSystem/ThumbFramePainter.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include <mutex>
#include <vector>

#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/FrameGeometry.h"
#include "app/DesignSystem/PlaceholderPainter.h"
#include "app/DesignSystem/TextPainter.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

// The placeholder artwork (gradients, a blurred glow, the skyline) costs milliseconds a tile; a
// list row or card made again for the same video draws the same pixels. Kept per look, logical
// size and device size.
class PlaceholderCache {
 public:
  // C++ runs this initialisation once, even when several threads race to the first call.
  static PlaceholderCache& shared() {
    static PlaceholderCache cache;
    return cache;
  }

  // Holds everything the pixels depend on, palette order included. Seed 7 with one opaque red, on
  // a 160 x 90 frame at 320 x 180 pixels, gives "7|320x180|160x90|ffff0000". A new input to the
  // artwork has to be added here, or tiles would get each other's pictures.
  static QString key(const std::vector<QColor>& palette, std::int64_t seed, const QSizeF& frame, const QSize& pixels) {
    QString key = QStringLiteral("%1|%2x%3|%4x%5")
                      .arg(seed)
                      .arg(pixels.width())
                      .arg(pixels.height())
                      .arg(frame.width())
                      .arg(frame.height());
    for (const QColor& c : palette) key += QLatin1Char('|') + QString::number(c.rgba(), 16);
    return key;
  }

  QImage find(const QString& key) {
    std::lock_guard lock(mutex_);
    const QImage* kept = cache_.object(key);
    // Copied while the lock is held: the pointer belongs to the cache, and another thread's insert
    // could evict and delete the image. QImage shares its pixels, so the copy is cheap.
    return kept ? *kept : QImage();
  }

  // Paints without holding the lock, so that lookups on other threads do not wait for it. Two
  // threads that miss the same key at once both paint, and the later insert replaces the earlier,
  // equal image. An empty size gives a null image.
  QImage make(const std::vector<QColor>& palette, std::int64_t seed, const QSizeF& frame, const QSize& pixels) {
    if (pixels.isEmpty() || frame.isEmpty()) return {};
    const QString k = key(palette, seed, frame, pixels);
    if (QImage kept = find(k); !kept.isNull()) return kept;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Lets the artwork be painted in logical units: 320 pixels for a frame 160 wide gives a ratio
    // of 2.
    image.setDevicePixelRatio(pixels.width() / frame.width());
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is copied into the cache.
      QPainter layer(&image);
      PlaceholderPainter::paint(layer, QRectF(QPointF(0, 0), frame), palette, seed);
    }
    std::lock_guard lock(mutex_);
    // The cache owns the new QImage and may delete it at once if it costs more than the whole
    // limit; the caller's `image` is unaffected. The cost is in KiB, plus 1 so that it is never 0:
    // 320 x 180 at 4 bytes is 225 KiB, counted as 226, so 72 such tiles fit in 16384.
    cache_.insert(k, new QImage(image), static_cast<qsizetype>(image.sizeInBytes() / 1024 + 1));
    return image;
  }

  // Painting without a copy the tile had made: for a frame on whole device pixels under a plain
  // scale, the kept copy (made now if need be) gives what painting the artwork would.
  bool draw(QPainter& painter, const QRectF& frame, const std::vector<QColor>& palette, std::int64_t seed) {
    const QTransform& t = painter.deviceTransform();
    // Rotation, shear, unequal scales and mirroring are refused, since a copy made upright at one
    // scale would have to be resampled. The caller then paints the artwork directly.
    if (palette.empty() || t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0) return false;
    for (const QColor& c : palette) {
      if (c.alpha() != 255) return false;
    }
    const QRectF device = t.mapRect(frame);
    const QRect whole = device.toRect();
    // The frame must land exactly on whole pixels. At scale 1.5 a frame at (10, 10) of 160 x 90
    // maps to (15, 15) and 240 x 135 and passes; a width of 161 maps to 241.5 and is refused.
    if (whole.isEmpty() || QRectF(whole) != device) return false;
    painter.drawImage(frame, make(palette, seed, frame.size(), whole.size()));
    return true;
  }

 private:
  std::mutex mutex_;
  QCache<QString, QImage> cache_{16 * 1024};  // KiB
};

// Draws only when the copy has the pixel size the frame takes on the device, so it is not resized.
// The size is rounded as in devicePixelSize(), and the two must stay alike for copies to match. On
// false nothing was drawn and the caller has to fall back.
bool drawnAtDeviceSize(QPainter& painter, const QRectF& frame, const QImage& image) {
  if (image.isNull() || image.size() != painter.deviceTransform().mapRect(frame).size().toSize()) return false;
  painter.drawImage(frame, image);
  return true;
}

void drawPicture(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  switch (content.picture) {
    case ThumbFrameContent::Picture::image: {
      if (drawnAtDeviceSize(painter, frame, content.fitted)) break;
      // No matching copy, for example just after a resize: the full picture is cropped and scaled
      // on the painting thread.
      const QRectF source = ThumbFrameGeometry::aspectFillSource(QSizeF(content.image.size()), frame.size());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(frame, content.image, source);
      break;
    }
    case ThumbFrameContent::Picture::placeholder:
      if (drawnAtDeviceSize(painter, frame, content.placeholder)) break;
      if (!PlaceholderCache::shared().draw(painter, frame, content.palette, content.seed)) {
        PlaceholderPainter::paint(painter, frame, content.palette, content.seed);
      }
      break;
    case ThumbFrameContent::Picture::none:
      break;
  }
}

// The tile's clip: its rounded frame, cut by the outer box's corners when it has them. Cutting
// one path by another is the dearest step of painting a small tile, and a list's tiles all have
// the same geometry: the last few shapes are kept per painting thread.
QPainterPath tileShape(const QRectF& frame, const ThumbFrameContent& content) {
  if (content.outerClipRadius <= 0) return ContinuousCorners::roundedRect(frame, content.cornerRadius);
  struct Kept {
    QRectF frame;
    double cornerRadius;
    QRectF outerBox;
    double outerRadius;
    QPainterPath shape;
  };
  thread_local std::vector<Kept> kept;
  for (const Kept& k : kept) {
    // Compares every input of the shape exactly; leaving one out would return another tile's clip.
    if (k.frame == frame && k.cornerRadius == content.cornerRadius && k.outerBox == content.outerClipBox &&
        k.outerRadius == content.outerClipRadius) {
      return k.shape;
    }
  }
  QPainterPath shape = ContinuousCorners::roundedRect(frame, content.cornerRadius)
                           .intersected(ContinuousCorners::roundedRect(content.outerClipBox, content.outerClipRadius));
  // Drops the oldest entry at 8, which keeps the linear search short. Hits do not move an entry,
  // so age counts from insertion, not from last use.
  if (kept.size() >= 8) kept.erase(kept.begin());
  kept.push_back({frame, content.cornerRadius, content.outerClipBox, content.outerClipRadius, shape});
  return shape;
}

}  // namespace

QSize ThumbFramePainter::devicePixelSize(const QSizeF& frame, double devicePixelRatio) {
  return (frame * devicePixelRatio).toSize();
}

// Crops to the part that fills the frame, then scales to exactly `pixels`. The crop already has
// the frame's proportions to within rounding, so ignoring the aspect ratio hardly distorts, while
// the exact size is what lets drawnAtDeviceSize() accept the result.
QImage ThumbFramePainter::fitImage(const QImage& image, const QSizeF& frame, const QSize& pixels) {
  if (image.isNull() || pixels.isEmpty()) return {};
  const QRect source = ThumbFrameGeometry::aspectFillSource(QSizeF(image.size()), frame).toRect();
  if (source.isEmpty()) return {};
  return image.copy(source).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Paints on the calling thread when nothing is kept, which is why ThumbFrame calls it from a
// worker.
QImage ThumbFramePainter::placeholderImage(const std::vector<QColor>& palette, std::int64_t seed, const QSizeF& frame,
                                          const QSize& pixels) {
  return PlaceholderCache::shared().make(palette, seed, frame, pixels);
}

// Only looks the artwork up and returns a null image on a miss, so it is quick enough for the GUI
// thread.
QImage ThumbFramePainter::keptPlaceholderImage(const std::vector<QColor>& palette, std::int64_t seed,
                                              const QSizeF& frame, const QSize& pixels) {
  return PlaceholderCache::shared().find(PlaceholderCache::key(palette, seed, frame, pixels));
}

void ThumbFramePainter::paintPicture(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  if (frame.isEmpty()) return;
  const QPainterPath shape = tileShape(frame, content);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(DSColor::bg3.toQColor());
  // Painted before the clip is set; it shows alone when there is no picture and through any
  // transparent pixels of one.
  painter.drawPath(shape);
  // Intersecting keeps a clip the caller has already set; replacing it would let the tile paint
  // outside.
  painter.setClipPath(shape, Qt::IntersectClip);
  drawPicture(painter, frame, content);
  painter.restore();
}

void ThumbFramePainter::paint(QPainter& painter, const QRectF& frame, const ThumbFrameContent& content) {
  if (frame.isEmpty()) return;
  paintPicture(painter, frame, content);
  if (!content.label && !content.time && !content.progress) return;  // no overlays to clip
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // paintPicture() restored the painter, so the clip has to be set again. It comes before the
  // translation because the shape is in the frame's original coordinates.
  painter.setClipPath(tileShape(frame, content), Qt::IntersectClip);
  // From here on the coordinates start at the tile's corner, as the geometry helpers that take
  // only a size expect.
  painter.translate(frame.topLeft());
  const QSizeF size = frame.size();

  // 3. Legibility gradient behind the texts: transparent above the middle, black 35 % at the bottom.
  if (content.label || content.time) {
    // On a tile 90 high the gradient runs from y 45 to 90, reaching about 17.5 % black at 67.5.
    QLinearGradient g(QPointF(0, size.height() / 2), QPointF(0, size.height()));
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, ColorToken::black(0.35).toQColor());
    painter.fillRect(QRectF(0, size.height() / 2, size.width(), size.height() / 2), QBrush(g));
  }

  // 4. Label, top-leading, wrapping within the tile (no line limit).
  if (content.label) {
    TextBlock label{*content.label, Typography::monospacedFont(10, QFont::Bold), ColorToken::white(0.85).toQColor(),
                    size.width() - ThumbFrameGeometry::labelOrigin().x(), Qt::AlignLeft, 0};
    label.paint(painter, ThumbFrameGeometry::labelOrigin(),
                {TextShadow{ColorToken::black(0.6).toQColor(), 4, QPointF(0, 1), false}});
  }

  // 5. Time badge, bottom-trailing.
  if (content.time) {
    // The wrap width leaves 22 of the tile's width free, so a tile 160 wide wraps the time at 138.
    TextBlock time{*content.time, Typography::monospacedFont(10.5, QFont::DemiBold), Qt::white,
                   size.width() - 12 - 10, Qt::AlignLeft, 0};
    const QRectF badge = ThumbFrameGeometry::timeBadge(size, time.size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorToken::black(0.6).toQColor());
    painter.drawPath(ContinuousCorners::roundedRect(badge, 3));
    // The text sits 5 right of and 1 below the badge's corner; this inset and the size from
    // timeBadge() have to change together.
    time.paint(painter, badge.topLeft() + QPointF(5, 1));
  }

  // 6. Progress bar along the bottom: track, then the fill from the leading end.
  if (content.progress) {
    const QRectF track = ThumbFrameGeometry::progressTrack(size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorToken::white(0.25).toQColor());
    painter.drawPath(ContinuousCorners::capsule(track));
    const double fill = ThumbFrameGeometry::progressFillWidth(size, *content.progress);
    // Zero or negative progress leaves just the track, without a capsule of no width.
    if (fill > 0) {
      painter.setBrush(DSColor::accent.toQColor());
      painter.drawPath(ContinuousCorners::capsule(QRectF(track.left(), track.top(), fill, track.height())));
    }
  }
  painter.restore();
}

}  // namespace kelvara
