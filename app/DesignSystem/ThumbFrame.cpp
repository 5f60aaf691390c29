/*
 * Decides which picture a tile shows and has its pixels prepared off the GUI thread. Appearance
 * setters store their value and go through changed(), which refreshes the artwork, repaints and
 * signals; updateOnScreen() starts or cancels file loads as the tile enters or leaves a visible
 * window. Loads, refits and artwork run as separate background jobs whose callbacks store the
 * result in members. content() gathers those members into one value, which paintContent() and
 * pictureImage() hand to ThumbFramePainter.
 */
#include "app/DesignSystem/ThumbFrame.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

#include "app/DesignSystem/FrameGeometry.h"
#include "app/DesignSystem/internal/ImageFileLoader.h"

namespace kelvara {
namespace {

std::optional<QString> optionalText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

// Text that does not parse as a number counts as no value, not as 0.
std::optional<double> optionalNumber(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

}  // namespace

ThumbFrame::ThumbFrame(QQuickItem* parent) : PaintedShapeItem(parent) {}

QRectF ThumbFrame::frameRect() const { return ThumbFrameGeometry::aspectFit(size(), ratio_); }

// A loaded image wins over the placeholder. While a path is set that has neither loaded nor
// failed, neither applies and only the backing is painted.
ThumbFrameContent ThumbFrame::content() const {
  ThumbFrameContent c = content_;
  c.outerClipBox = QRectF(QPointF(0, 0), size());
  c.label = optionalText(label_);
  c.time = optionalText(time_);
  c.progress = optionalNumber(progress_);
  if (!loadedImage_.isNull()) {
    c.picture = ThumbFrameContent::Picture::image;
    c.image = loadedImage_;
    c.fitted = fittedImage_;
  } else if (showsPlaceholder()) {
    c.picture = ThumbFrameContent::Picture::placeholder;
    // Only seed and palette are compared, so the artwork may still have an older size; the painter
    // checks the pixel size before it uses the copy.
    const bool sameLook = placeholderSeed_ == content_.seed && placeholderPalette_ == content_.palette;
    if (sameLook) c.placeholder = placeholder_;
    // On screen the backing shows until the worker's artwork arrives: painting it here would
    // hold up the GUI thread.
    if (c.placeholder.isNull() && onScreen_ && !c.palette.empty()) c.picture = ThumbFrameContent::Picture::none;
  } else {
    c.picture = ThumbFrameContent::Picture::none;
  }
  return c;
}

void ThumbFrame::changed(bool picture) {
  // Comes before repaint() so that content() already sees artwork found in the cache, or sees that
  // the old look's artwork was dropped.
  if (picture) updatePlaceholder();
  repaint();
  Q_EMIT appearanceChanged();
  if (picture) Q_EMIT pictureChanged();
}

void ThumbFrame::setImagePath(const QUrl& v) {
  if (imagePath_ == v) return;
  imagePath_ = v;
  Q_EMIT imagePathChanged();
  // Off screen the path is only stored; updateOnScreen() starts the load when the tile appears.
  if (onScreen_) startLoad();
}

void ThumbFrame::setPalette(const QVariantList& v) {
  paletteList_ = v;
  content_.palette.clear();
  for (const QVariant& c : v) content_.palette.push_back(c.value<QColor>());
  changed(true);
}

void ThumbFrame::setSeedNumber(double v) {
  // Out-of-range or non-finite numbers have no integer meaning: they draw seed 0's artwork.
  if (!std::isfinite(v) || std::abs(v) >= 9.2e18) v = 0;
  // The cast drops the fraction, so 3.9 becomes 3. The 9.2e18 bound lies just under 2^63 (about
  // 9.223e18), from where the conversion would be undefined.
  setSeed(static_cast<std::int64_t>(v));
}

void ThumbFrame::setSeed(std::int64_t v) {
  if (content_.seed == v) return;
  content_.seed = v;
  changed(true);
}

void ThumbFrame::setLabel(const QVariant& v) {
  if (label_ == v) return;
  label_ = v;
  changed(false);
}

void ThumbFrame::setTime(const QVariant& v) {
  if (time_ == v) return;
  time_ = v;
  changed(false);
}

void ThumbFrame::setProgress(const QVariant& v) {
  if (progress_ == v) return;
  progress_ = v;
  changed(false);
}

void ThumbFrame::setRatio(double v) {
  if (ratio_ == v) return;
  ratio_ = v;
  changed(true);
}

void ThumbFrame::setCornerRadius(double v) {
  if (content_.cornerRadius == v) return;
  content_.cornerRadius = v;
  // Counts as a picture change because the corners also clip the picture layers, which
  // pictureImage() returns.
  changed(true);
}

void ThumbFrame::setOuterClipRadius(double v) {
  if (content_.outerClipRadius == v) return;
  content_.outerClipRadius = v;
  changed(true);
}

void ThumbFrame::componentComplete() {
  PaintedShapeItem::componentComplete();
  // Until this is set, updateOnScreen() treats the tile as off screen, so no load starts while QML
  // is still assigning the initial properties.
  completed_ = true;
  updateOnScreen();
}

void ThumbFrame::itemChange(ItemChange change, const ItemChangeData& value) {
  PaintedShapeItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateOnScreen();
  if (change == ItemDevicePixelRatioHasChanged) {
    refit();
    updatePlaceholder();
  }
}

QSizeF ThumbFrame::fitFrame() const { return frameRect().size(); }

QSize ThumbFrame::fitPixels() const {
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  return ThumbFramePainter::devicePixelSize(fitFrame(), dpr);
}

void ThumbFrame::refit() {
  if (loadedImage_.isNull()) return;
  const QSize pixels = fitPixels();
  // Makes the call at the end of finishLoad() free when the size stayed the same during the load.
  if (fittedImage_.size() == pixels) return;
  // Drops the running copy first: made for an earlier size, it would otherwise overwrite
  // fittedImage_ when it finished.
  refits_.invalidate();
  fittedImage_ = QImage();
  if (pixels.isEmpty()) return;
  // The job captures its own handle on the image and plain values, so the worker reads no members
  // that the GUI thread may change meanwhile.
  refits_.run([image = loadedImage_, frame = fitFrame(), pixels] { return ThumbFramePainter::fitImage(image, frame, pixels); },
              [this](QImage fitted) {
                fittedImage_ = std::move(fitted);
                repaint();
              });
}

void ThumbFrame::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  PaintedShapeItem::geometryChange(newGeometry, oldGeometry);
  // A mere move changes neither frameRect() nor the picture, so only a new size causes work.
  if (newGeometry.size() != oldGeometry.size()) {
    refit();
    updatePlaceholder();
    Q_EMIT appearanceChanged();
    Q_EMIT pictureChanged();
  }
}

void ThumbFrame::updateOnScreen() {
  const bool now = completed_ && window() != nullptr && isVisible();
  // Scene and visibility changes can arrive without altering the combined state; acting only on a
  // transition avoids reading the file again for nothing.
  if (now == onScreen_) return;
  onScreen_ = now;
  if (onScreen_) {
    startLoad();
  } else if (loading_) {
    // Leaving the screen cancels the running load: its result will not be applied.
    imageLoads_.invalidate();
    loading_ = false;
    Q_EMIT loadStateChanged();
  }
}

void ThumbFrame::startLoad() {
  // Both jobs are dropped before the members are cleared. A refit of the old picture that finished
  // later would otherwise leave its pixels in fittedImage_ beside the new image.
  imageLoads_.invalidate();
  refits_.invalidate();
  loadedImage_ = QImage();
  fittedImage_ = QImage();
  loadFailed_ = false;
  loading_ = false;
  if (!imagePath_.isEmpty()) {
    if (imagePath_.isLocalFile()) {
      loading_ = true;
      imageLoads_.run(
          [path = imagePath_.toLocalFile(), frame = fitFrame(), pixels = fitPixels()] {
            Decoded decoded{detail::readImageFile(path), {}};
            decoded.fitted = ThumbFramePainter::fitImage(decoded.image, frame, pixels);
            return decoded;
          },
          [this](Decoded decoded) { finishLoad(std::move(decoded)); });
    } else {
      // Only files on this computer are shown; anything else is a failed load.
      loadFailed_ = true;
    }
  }
  // Sent once the flags are settled, so listeners read a consistent state. The changed(true) that
  // follows also requests the artwork when the path is empty or was refused.
  Q_EMIT loadStateChanged();
  changed(true);
}

void ThumbFrame::finishLoad(Decoded decoded) {
  loading_ = false;
  // A null image is how a failed read arrives here. Setting loadFailed_ makes showsPlaceholder()
  // true, so changed() below asks for the artwork.
  if (decoded.image.isNull()) {
    loadFailed_ = true;
  } else {
    loadedImage_ = std::move(decoded.image);
    fittedImage_ = std::move(decoded.fitted);
  }
  Q_EMIT loadStateChanged();
  changed(true);
  refit();  // resized while the file was read
}

bool ThumbFrame::placeholderReady() const {
  return !placeholder_.isNull() && placeholderPixels_ == fitPixels() && placeholderSeed_ == content_.seed &&
         placeholderPalette_ == content_.palette;
}

void ThumbFrame::updatePlaceholder() {
  if (!onScreen_ || !showsPlaceholder() || content_.palette.empty()) return;
  const QSize pixels = fitPixels();
  if (pixels.isEmpty() || placeholderReady()) return;
  // Another look drops the old artwork; a new size keeps it (painted to size inline) until the
  // new one is there.
  if (placeholderSeed_ != content_.seed || placeholderPalette_ != content_.palette) placeholder_ = QImage();
  placeholderPixels_ = pixels;
  placeholderSeed_ = content_.seed;
  placeholderPalette_ = content_.palette;
  // Comes before the cache lookup as well as before the new job: artwork still being painted for
  // an earlier request must not arrive later and replace the kept image.
  placeholders_.invalidate();
  const QSizeF frame = fitFrame();
  if (QImage kept = ThumbFramePainter::keptPlaceholderImage(content_.palette, content_.seed, frame, pixels);
      !kept.isNull()) {
    placeholder_ = std::move(kept);
    Q_EMIT loadStateChanged();
    return;
  }
  Q_EMIT loadStateChanged();
  placeholders_.run([palette = content_.palette, seed = content_.seed, frame,
                     pixels] { return ThumbFramePainter::placeholderImage(palette, seed, frame, pixels); },
                    [this](QImage image) {
                      placeholder_ = std::move(image);
                      Q_EMIT loadStateChanged();
                      // The artwork arrives after the repaint that accompanied the request, so it
                      // needs one of its own.
                      repaint();
                    });
}

void ThumbFrame::paintContent(QPainter& painter, const QRectF& box) {
  // content() places the outer clip at the item's origin, while painting follows `box`; the frame
  // and the clip are both taken from `box` so that they stay aligned.
  const QRectF fit = ThumbFrameGeometry::aspectFit(box.size(), ratio_).translated(box.topLeft());
  ThumbFrameContent c = content();
  c.outerClipBox = box;
  ThumbFramePainter::paint(painter, fit, c);
}

// Sizes round up, so a region 100.5 wide at ratio 1.5 (150.75) gives 151 pixels. It draws what
// content() chooses at this moment: while a load or the artwork is pending, only the backing
// appears.
QImage ThumbFrame::pictureImage(const QRectF& region, double devicePixelRatio) const {
  QImage image(static_cast<int>(std::ceil(region.width() * devicePixelRatio)),
               static_cast<int>(std::ceil(region.height() * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  // An empty region gives a null image, on which no painter can be opened.
  if (image.isNull()) return image;
  QPainter painter(&image);
  // Moves the region's corner to the image's origin, so the tile can be painted in item
  // coordinates.
  painter.translate(-region.topLeft());
  ThumbFramePainter::paintPicture(painter, frameRect(), content());
  return image;
}

}  // namespace kelvara
