/*
 * Renders preview images on workers and paints them in Qt Quick items. A setter that changes a
 * value calls the item's changed(), which leads through inputsChanged() and makeKey() to a queued
 * startRender(). That takes a self-contained closure from makeRender(), runs it on a worker and
 * brings the result back to the item, where the generation number decides whether it is kept. Item
 * state is touched only outside the worker closure; the test gate is the one variable shared
 * between threads and has its own mutex.
 */
#include "app/Clips/PreviewImages.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Platform/Json/RawEnum.h"
#include "RenderEngine/Previews/CaptionTilePreview.h"
#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "app/Clips/CaptionTileRules.h"
#include "app/DesignSystem/Typography.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

std::mutex gateMutex;
PreviewImageItem::RenderGate renderGate;

// The gate is copied under the lock and called after the lock is released, because a gate may
// block to hold a render back. Calling it under the mutex would also block
// setRenderGateForTesting() and the other workers.
void passGate(const QString& key) {
  PreviewImageItem::RenderGate gate;
  {
    std::lock_guard lock(gateMutex);
    gate = renderGate;
  }
  if (gate) gate(key);
}

// An unrecognised name becomes the enum's fallback. Both makeKey() and makeRender() go through
// here, so the key always names the style that is really drawn.
template <class E>
E presetOf(const QString& raw) {
  return platform::fromRaw<E>(raw.toStdString()).value_or(platform::RawEnumTraits<E>::fallback);
}

ContentLanguage languageOf(const QString& raw) {
  return platform::fromRaw<ContentLanguage>(raw.toStdString()).value_or(ContentLanguage::english);
}

// Exact: two scales make the same key only when they are the same number.
QString exact(double v) { return QString::number(v, 'g', 17); }

// Whether the write changed the field (numbers compared exactly, so NaN is written once).
template <class T>
bool changeTo(T& field, const T& value) {
  // NaN is unequal to itself under ==, so a plain comparison would report a change on every write.
  // As text it equals itself.
  if constexpr (std::is_floating_point_v<T>) {
    if (exact(field) == exact(value)) return false;
  } else {
    if (field == value) return false;
  }
  field = value;
  return true;
}

// Each part, even an empty one, is closed by a separator, so "ab" then "c" and "a" then "bc" give
// different keys.
QString joinKey(std::initializer_list<QString> parts) {
  QString key;
  for (const QString& part : parts) {
    key += part;
    key += QChar(0x1F);
  }
  return key;
}

QImage imageOf(std::optional<platform::graphics::Canvas> canvas) {
  return canvas ? imageFromCanvas(std::move(*canvas)) : QImage();
}

// The largest centred rectangle of the image's shape inside the box: 1080 × 1920 in a 270 × 600
// box gives 270 × 480 with 60 above and below. An empty input gives an empty rectangle, on which
// paint() draws nothing.
QRectF fitted(const QSizeF& image, const QRectF& box) {
  if (image.isEmpty() || box.isEmpty()) return {};
  const QSizeF size = image.scaled(box.size(), Qt::KeepAspectRatio);
  return {box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2, size.width(),
          size.height()};
}

// What a worker hands back. `scaled` stays null when the full image already fits the item or the
// item had no size.
struct Rendered {
  QImage image;
  QImage scaled;
};

}  // namespace

// The QImage only borrows the pixel memory, so the canvas is moved to the heap to outlive this
// call. The cleanup function deletes it once the last QImage sharing the buffer is gone.
QImage imageFromCanvas(platform::graphics::Canvas canvas) {
  auto* owned = new platform::graphics::Canvas(std::move(canvas));
  return QImage(
      owned->data(), owned->width(), owned->height(), owned->bytesPerRow(), QImage::Format_ARGB32_Premultiplied,
      [](void* info) { delete static_cast<platform::graphics::Canvas*>(info); }, owned);
}

// ---- PreviewImageItem ----

PreviewImageItem::PreviewImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

PreviewImageItem::~PreviewImageItem() = default;

void PreviewImageItem::setRenderGateForTesting(RenderGate gate) {
  std::lock_guard lock(gateMutex);
  renderGate = std::move(gate);
}

void PreviewImageItem::componentComplete() {
  // The base call comes first because it makes isComponentComplete() true; before that
  // inputsChanged() returns at once. Properties set during creation therefore lead to one first
  // render here.
  QQuickPaintedItem::componentComplete();
  inputsChanged();
}

void PreviewImageItem::inputsChanged() {
  if (!isComponentComplete()) return;
  QString key = makeKey();
  // The generation is 0 until the first pass, which goes through whatever the key is. Later an
  // equal key keeps the current image, for example when one unrecognised style name replaces
  // another.
  if (generation_ > 0 && key == key_) return;
  key_ = std::move(key);
  // Results are matched by this number, not by key. If the inputs go from A to B and back to A
  // while the first A renders, that result is dropped and the newest render supplies the image.
  ++generation_;
  image_ = QImage();
  scaled_ = QImage();
  setReady(false);
  setPending(true);
  update();
  if (startQueued_) return;
  // One render for all the changes of this turn (bindings often set several inputs at once).
  startQueued_ = true;
  // With the item as context, Qt discards the queued call if the item is destroyed first.
  // startRender() reads the inputs when it runs, so it sees the last values set in this turn.
  QMetaObject::invokeMethod(this, [this] { startRender(); }, Qt::QueuedConnection);
}

void PreviewImageItem::startRender() {
  startQueued_ = false;
  const std::uint64_t generation = generation_;
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // The item's size in device pixels: 200 × 100 at a ratio of 2 gives 400 × 200.
  const QSize box = (size() * dpr).toSize();
  // The captures are evaluated here, before the work is handed over, so the worker uses copies and
  // never reads the item's fields.
  renders_.run(
      [render = makeRender(), key = key_, box]() -> Rendered {
        passGate(key);
        Rendered out{render(), {}};
        // Only shrinking is done ahead; a smaller image is left for paint() to enlarge. An item
        // without a size yet gives an empty box and no copy.
        if (!out.image.isNull() && !box.isEmpty() &&
            (out.image.width() > box.width() || out.image.height() > box.height())) {
          out.scaled = out.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return out;
      },
      [this, generation](Rendered result) {
        if (generation != generation_) {
          ++staleResultsDropped_;
          return;
        }
        image_ = std::move(result.image);
        scaled_ = std::move(result.scaled);
        // The order matters: the image is stored and pending cleared before renderArrived(), since
        // CaptionGlyphImage::updateSize() tests both. Ready follows, so its handlers already see
        // the new implicit size.
        setPending(false);
        renderArrived();
        setReady(!image_.isNull());
        update();
        Q_EMIT rendered();
      });
}

void PreviewImageItem::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  Q_EMIT readyChanged();
}

void PreviewImageItem::setPending(bool pending) {
  if (pending_ == pending) return;
  pending_ = pending;
  Q_EMIT pendingChanged();
}

void PreviewImageItem::paint(QPainter* painter) {
  if (image_.isNull()) {
    paintWithoutImage(painter);
    return;
  }
  const QRectF target = fitted(image_.size(), boundingRect());
  if (target.isEmpty()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // The worker rounds the box before fitting and this rounds after, so the sizes can differ by a
  // pixel. For a 1080 × 1920 image in a 101 × 300 item at ratio 1.5, the worker makes 152 × 270
  // and this gives 152 × 269. After a larger resize the full image is used.
  const QSize pixels = (target.size() * dpr).toSize();
  // The worker's copy when it was made for this size; the full image otherwise.
  if (!scaled_.isNull() && std::abs(scaled_.width() - pixels.width()) <= 1 &&
      std::abs(scaled_.height() - pixels.height()) <= 1) {
    painter->drawImage(target, scaled_);
  } else {
    painter->drawImage(target, image_);
  }
}

// ---- TaglineCardImage ----

void TaglineCardImage::changed() {
  // The key, ready and pending are updated before inputChanged is emitted, so its handlers see the
  // state that belongs to the new input.
  inputsChanged();
  Q_EMIT inputChanged();
}

void TaglineCardImage::setText(const QString& v) {
  if (changeTo(text_, v)) changed();
}

void TaglineCardImage::setStyle(const QString& v) {
  if (changeTo(style_, v)) changed();
}

void TaglineCardImage::setFontScale(double v) {
  if (changeTo(fontScale_, v)) changed();
}

void TaglineCardImage::setAccentHex(const QString& v) {
  if (changeTo(accentHex_, v)) changed();
}

void TaglineCardImage::setLanguage(const QString& v) {
  if (changeTo(language_, v)) changed();
}

QString TaglineCardImage::makeKey() const {
  return joinKey({text_, rawName(presetOf<TaglineCardStylePreset>(style_)), exact(fontScale_), accentHex_,
                  rawName(languageOf(language_))});
}

PreviewImageItem::Render TaglineCardImage::makeRender() const {
  // Names are resolved and strings converted now, so the closure owns all it needs on the worker.
  return [text = text_.toStdString(), style = presetOf<TaglineCardStylePreset>(style_), accent = accentHex_.toStdString(),
          language = languageOf(language_), scale = fontScale_] {
    return imageOf(TaglineCardPreview::render(text, style, accent, language, scale,
                                              platform::graphics::Size{outputWidth, outputHeight}));
  };
}

// ---- TaglineSwatchImage ----

void TaglineSwatchImage::changed() {
  inputsChanged();
  Q_EMIT inputChanged();
}

void TaglineSwatchImage::setStyle(const QString& v) {
  if (changeTo(style_, v)) changed();
}

void TaglineSwatchImage::setAccentHex(const QString& v) {
  if (changeTo(accentHex_, v)) changed();
}

void TaglineSwatchImage::setLanguage(const QString& v) {
  if (changeTo(language_, v)) changed();
}

QString TaglineSwatchImage::makeKey() const {
  // These three values are all that renderSample() receives, so they identify the image
  // completely.
  return joinKey({rawName(presetOf<TaglineCardStylePreset>(style_)), accentHex_, rawName(languageOf(language_))});
}

PreviewImageItem::Render TaglineSwatchImage::makeRender() const {
  return [style = presetOf<TaglineCardStylePreset>(style_), accent = accentHex_.toStdString(),
          language = languageOf(language_)] { return imageOf(TaglineCardPreview::renderSample(style, accent, language)); };
}

// ---- CaptionGlyphImage ----

namespace {

// The one place where the words are chosen, so the key, the tile, the shown texts and the fallback
// agree. The flags keep "no override" apart from an override that is an empty string.
caption_tile::TileText tileText(const QString& style, const QString& language, bool hasOverride,
                                const QString& overrideText, bool hasHighlight, const QString& highlight) {
  const auto preset = presetOf<CaptionStylePreset>(style);
  const auto lang = languageOf(language);
  return caption_tile::chooseText(TextStyle::captionPreset(preset, lang).renderMode, lang,
                                  hasOverride ? std::optional(overrideText.toStdString()) : std::nullopt,
                                  hasHighlight ? std::optional(highlight.toStdString()) : std::nullopt);
}

// Used both to measure and to draw the fallback text, so the implicit size fits what is painted.
QFont fallbackFont() { return Typography::uiFont(15, QFont::Bold); }

}  // namespace

CaptionGlyphImage::CaptionGlyphImage(QQuickItem* parent) : PreviewImageItem(parent) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Set only here, so the tile is rendered and later measured with the same scale.
  pixelScale_ = caption_tile::pixelScale(screen ? std::optional(screen->devicePixelRatio()) : std::nullopt);
}

QString CaptionGlyphImage::shownText() const {
  return QString::fromStdString(
      tileText(style_, language_, hasOverrideText_, overrideText_, hasHighlightWordOverride_, highlightWordOverride_).text);
}

QString CaptionGlyphImage::shownHighlight() const {
  return QString::fromStdString(
      tileText(style_, language_, hasOverrideText_, overrideText_, hasHighlightWordOverride_, highlightWordOverride_)
          .highlight.value_or(std::string()));
}

void CaptionGlyphImage::changed() {
  inputsChanged();
  Q_EMIT inputChanged();
}

void CaptionGlyphImage::setStyle(const QString& v) {
  if (changeTo(style_, v)) changed();
}

void CaptionGlyphImage::setFontScale(double v) {
  if (changeTo(fontScale_, v)) changed();
}

void CaptionGlyphImage::setAccentHex(const QString& v) {
  if (changeTo(accentHex_, v)) changed();
}

void CaptionGlyphImage::setLanguage(const QString& v) {
  if (changeTo(language_, v)) changed();
}

void CaptionGlyphImage::setOverrideText(const QString& v) {
  if (changeTo(overrideText_, v)) changed();
}

void CaptionGlyphImage::setHasOverrideText(bool v) {
  if (changeTo(hasOverrideText_, v)) changed();
}

void CaptionGlyphImage::setHighlightWordOverride(const QString& v) {
  if (changeTo(highlightWordOverride_, v)) changed();
}

void CaptionGlyphImage::setHasHighlightWordOverride(bool v) {
  if (changeTo(hasHighlightWordOverride_, v)) changed();
}

// The ratio and the width limit change only the shown size, not the tile.
void CaptionGlyphImage::setDisplayScaleRatio(double v) {
  if (!changeTo(displayScaleRatio_, v)) return;
  updateSize();
  Q_EMIT inputChanged();
}

void CaptionGlyphImage::setMaxWidthPts(double v) {
  if (!changeTo(maxWidthPts_, v)) return;
  updateSize();
  Q_EMIT inputChanged();
}

QString CaptionGlyphImage::makeKey() const {
  const auto text =
      tileText(style_, language_, hasOverrideText_, overrideText_, hasHighlightWordOverride_, highlightWordOverride_);
  // The key holds the resolved words, so editing overrideText while hasOverrideText is false
  // starts no render. The "1" or "0" prefix separates an empty highlight from none.
  return joinKey({rawName(presetOf<CaptionStylePreset>(style_)), exact(fontScale_), accentHex_,
                  rawName(languageOf(language_)), QString::fromStdString(text.text),
                  text.highlight ? QStringLiteral("1") + QString::fromStdString(*text.highlight) : QStringLiteral("0"),
                  exact(pixelScale_)});
}

PreviewImageItem::Render CaptionGlyphImage::makeRender() const {
  const auto preset = presetOf<CaptionStylePreset>(style_);
  const auto language = languageOf(language_);
  auto text =
      tileText(style_, language_, hasOverrideText_, overrideText_, hasHighlightWordOverride_, highlightWordOverride_);
  return [preset, language, text = std::move(text), scale = fontScale_, pixelScale = pixelScale_,
          accent = accentHex_.toStdString()] {
    return imageOf(CaptionTilePreview::renderTile(text.text, text.highlight, TextStyle::captionPreset(preset, language),
                                                  language, scale, pixelScale, accent));
  };
}

void CaptionGlyphImage::renderArrived() {
  // Set only when a current render arrives, so during the next render it still describes the
  // previous one. That is why its readers also test pending().
  failed_ = image().isNull();
  updateSize();
}

void CaptionGlyphImage::updateSize() {
  // Zero, negative and NaN limits all fail this test and mean no limit.
  const std::optional<double> limit = maxWidthPts_ > 0 ? std::optional(maxWidthPts_) : std::nullopt;
  if (!image().isNull()) {
    const auto size =
        caption_tile::displaySize(image().width(), image().height(), pixelScale_, displayScaleRatio_, limit);
    setImplicitSize(size.width, size.height);
  } else if (failed_ && !pending()) {
    const QFontMetricsF metrics(fallbackFont());
    // Text 250.4 wide with a limit of 100 is wrapped at 100; without a limit the implicit width is
    // 251. The box height of 1e6 merely leaves room for the wrapped lines.
    const double width = limit ? std::min(*limit, metrics.horizontalAdvance(shownText())) : metrics.horizontalAdvance(shownText());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, shownText());
    setImplicitSize(std::ceil(width), std::ceil(bounds.height()));
  }
  // While a render is under way the size stays, so the layout does not jump.
}

void CaptionGlyphImage::paintWithoutImage(QPainter* painter) {
  // Nothing is drawn while a render is pending, so the plain text does not flash up between two
  // tiles.
  if (!failed_ || pending()) return;
  painter->setFont(fallbackFont());
  painter->setPen(Qt::white);
  painter->drawText(boundingRect(), Qt::TextWordWrap | Qt::AlignCenter, shownText());
}

}  // namespace kelvara
