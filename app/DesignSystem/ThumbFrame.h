#pragma once
// QML `ThumbFrame`: the design system's picture tile. Shows the still image at `imagePath`
// (a local file URL), scaled to fill the largest `ratio` (width ÷ height) rectangle that fits the
// item, centred, with continuous corners of `cornerRadius`; without an image, or when the file
// cannot be read or decoded, it paints the placeholder artwork from `palette` (colours) and
// `seed` (only its low 32 bits count; pass seeds that a double holds exactly, e.g. the low
// 32 bits of a stable hash). Optional overlays: `label` (top-left), `time` (bottom-right
// badge) and `progress` (bar along the bottom; 0…1 expected, not clamped above). Leave an
// overlay undefined for none.
//
// Image loading: when the tile comes on screen (in a window and visible), and every time
// `imagePath` changes while it is, the state is reset (`imageLoaded` and `loadFailed` false, the
// backing colour shows) and the file is read and decoded on a worker (BackgroundWork). Only the
// newest load's result is applied, so a slow old file never replaces a newer picture; leaving
// the screen also drops a running load. No cache: every load reads the file again. Failures only show the placeholder; nothing is logged.
// The worker also crops and scales the picture to the tile's device pixels, and does so again
// (on a worker) after a resize, so that painting, which holds up the GUI thread, only copies
// pixels; until that copy is there the full picture is scaled while painting.
// The placeholder artwork is painted on a worker too (once per look and size in the process: a
// tile made again for the same look shows it at once); until it is there a tile on screen shows
// the backing colour (`placeholderReady` false). Off screen (renderToImage) it is painted inline.
//
// GUI thread only.

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/DesignSystem/ThumbFramePainter.h"

namespace kelvara {

class ThumbFrame : public PaintedShapeItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl imagePath READ imagePath WRITE setImagePath NOTIFY imagePathChanged)
  Q_PROPERTY(QVariantList palette READ palette WRITE setPalette NOTIFY appearanceChanged)
  /// A QML number (QML has no 64-bit integers): integral values up to 2^53 are exact, and the
  /// seed's low 32 bits are all the artwork uses.
  Q_PROPERTY(double seed READ seedNumber WRITE setSeedNumber NOTIFY appearanceChanged)
  Q_PROPERTY(QVariant label READ label WRITE setLabel NOTIFY appearanceChanged)
  Q_PROPERTY(QVariant time READ time WRITE setTime NOTIFY appearanceChanged)
  Q_PROPERTY(QVariant progress READ progress WRITE setProgress NOTIFY appearanceChanged)
  Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY appearanceChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY appearanceChanged)
  /// > 0: also clip to the item's box rounded with this radius (for a tile inside a frame with
  /// larger corners). 0 by default.
  Q_PROPERTY(double outerClipRadius READ outerClipRadius WRITE setOuterClipRadius NOTIFY appearanceChanged)
  Q_PROPERTY(bool imageLoaded READ imageLoaded NOTIFY loadStateChanged)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)
  /// True while a load is running (the backing colour shows).
  Q_PROPERTY(bool loading READ loading NOTIFY loadStateChanged)
  /// True when the placeholder artwork is there to show at the tile's size (whether it shows or
  /// an image covers it).
  Q_PROPERTY(bool placeholderReady READ placeholderReady NOTIFY loadStateChanged)
  /// The aspect-fit rectangle the tile occupies inside the item.
  Q_PROPERTY(QRectF frameRect READ frameRect NOTIFY appearanceChanged)

 public:
  explicit ThumbFrame(QQuickItem* parent = nullptr);

  QUrl imagePath() const { return imagePath_; }
  QVariantList palette() const { return paletteList_; }
  std::int64_t seed() const { return content_.seed; }
  double seedNumber() const { return static_cast<double>(content_.seed); }
  QVariant label() const { return label_; }
  QVariant time() const { return time_; }
  QVariant progress() const { return progress_; }
  double ratio() const { return ratio_; }
  double cornerRadius() const { return content_.cornerRadius; }
  double outerClipRadius() const { return content_.outerClipRadius; }
  bool imageLoaded() const { return !loadedImage_.isNull(); }
  bool loadFailed() const { return loadFailed_; }
  bool loading() const { return loading_; }
  bool placeholderReady() const;
  QRectF frameRect() const;

  void setImagePath(const QUrl& v);
  void setPalette(const QVariantList& v);
  void setSeed(std::int64_t v);
  void setSeedNumber(double v);
  void setLabel(const QVariant& v);
  void setTime(const QVariant& v);
  void setProgress(const QVariant& v);
  void setRatio(double v);
  void setCornerRadius(double v);
  void setOuterClipRadius(double v);

  /// What the tile shows now (picture choice included), for painting and for backdrops.
  ThumbFrameContent content() const;
  /// The backing and picture layers (no overlays) under `region` (item coordinates), as an
  /// image of region.size() × devicePixelRatio pixels: what a translucent card over the tile blurs.
  QImage pictureImage(const QRectF& region, double devicePixelRatio) const;

 signals:
  void imagePathChanged();
  void appearanceChanged();
  void loadStateChanged();
  /// The picture layers changed (image, palette, seed, ratio, radius, size).
  void pictureChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  void updateOnScreen();
  void startLoad();
  struct Decoded {
    QImage image;
    QImage fitted;
  };
  void finishLoad(Decoded decoded);
  /// The tile's frame and its size in device pixels, for the fitted copy.
  QSizeF fitFrame() const;
  QSize fitPixels() const;
  void refit();
  void changed(bool picture);
  bool showsPlaceholder() const { return imagePath_.isEmpty() || loadFailed_; }
  /// Has the placeholder artwork for the present look and size made when it is wanted.
  void updatePlaceholder();

  QUrl imagePath_;
  QVariantList paletteList_;
  QVariant label_;
  QVariant time_;
  QVariant progress_;
  double ratio_ = 1;
  ThumbFrameContent content_;

  QImage loadedImage_;
  QImage fittedImage_;  // loadedImage_ fitted to the frame it had when made
  bool loadFailed_ = false;
  bool loading_ = false;
  bool onScreen_ = false;
  bool completed_ = false;
  // Picture reads; a newer load or leaving the screen drops an older result.
  BackgroundWork imageLoads_;
  BackgroundWork refits_;  // only the newest size's copy is applied
  // The placeholder at placeholderPixels_ for placeholderSeed_ and placeholderPalette_.
  QImage placeholder_;
  QSize placeholderPixels_;
  std::int64_t placeholderSeed_ = 0;
  std::vector<QColor> placeholderPalette_;
  BackgroundWork placeholders_;  // only the newest look's artwork is applied
};

}  // namespace kelvara
