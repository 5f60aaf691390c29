#pragma once
// The clip editor's render-engine previews as QML items: the tagline card over the output frame
// (TaglineCardImage), a tagline style's sample card (TaglineSwatchImage) and one caption line as
// the renderer draws it (CaptionGlyphImage).
//
// Contract (all three, PreviewImageItem)
// - The inputs are the item's properties; together they make its key. A change of the key
//   clears the shown image at once (`ready` false) and starts one render of the new key on the
//   application's workers at the window's priority (BackgroundWork); several changes within one
//   turn of the event loop start one render. A render of a key that is no longer current is
//   dropped when it arrives, so the image shown is always the current key's.
// - `ready`: the current key's image is shown. `pending`: the current key's render has not come
//   back yet. A render that gives no image (tagline style none, empty text) leaves `ready`
//   false and `pending` false.
// - The image is drawn fitted into the item (aspect kept, centred), smoothly scaled; the
//   scaling to the item's size is done on the worker with the render.
// - GUI thread only; the renders run on workers and touch nothing of the item.
//
// The engine's Canvas (premultiplied BGRA) is the memory layout of QImage's premultiplied
// ARGB32 on little-endian machines, so imageFromCanvas hands the pixels over without a copy.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/Graphics/Canvas.h"
#include "app/Foundation/BackgroundWork.h"

namespace kelvara {

/// The canvas's pixels as a QImage (premultiplied ARGB32) that owns them.
QImage imageFromCanvas(platform::graphics::Canvas canvas);

class PreviewImageItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

 public:
  explicit PreviewImageItem(QQuickItem* parent = nullptr);
  ~PreviewImageItem() override;

  bool ready() const { return ready_; }
  bool pending() const { return pending_; }
  /// The image shown at its full render size (null when none).
  const QImage& image() const { return image_; }
  /// The key of the inputs as they are now.
  const QString& key() const { return key_; }
  /// How many renders came back for a key that was no longer current.
  int staleResultsDropped() const { return staleResultsDropped_; }

  /// Tests only: called on the worker with the key before each render (to hold one back).
  using RenderGate = std::function<void(const QString& key)>;
  static void setRenderGateForTesting(RenderGate gate);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void readyChanged();
  void pendingChanged();
  /// A render of the current key came back (with or without an image).
  void rendered();

 protected:
  /// Runs on a worker: the image of the key, captured by value; a null image for none.
  using Render = std::function<QImage()>;
  /// The key of the current inputs (any text that is equal exactly when the inputs are).
  virtual QString makeKey() const = 0;
  virtual Render makeRender() const = 0;
  /// The current key's render came back (image() is set or null).
  virtual void renderArrived() {}
  /// Drawn while there is no image (nothing by default).
  virtual void paintWithoutImage(QPainter* /*painter*/) {}

  /// Subclasses call this after any input changed.
  void inputsChanged();
  void componentComplete() override;

 private:
  void startRender();
  void setReady(bool ready);
  void setPending(bool pending);

  QString key_;
  std::uint64_t generation_ = 0;
  bool startQueued_ = false;
  bool ready_ = false;
  bool pending_ = false;
  int staleResultsDropped_ = 0;
  QImage image_;
  QImage scaled_;  // image_ fitted to the item's pixel size when the render started
  // At the window's priority: the user is waiting for this image.
  BackgroundWork renders_{BackgroundWork::Priority::normal};
};

/// The tagline card over the 1080 × 1920 output frame, as TaglineCardPreview::render draws it.
class TaglineCardImage : public PreviewImageItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
  Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY inputChanged)
  Q_PROPERTY(double fontScale READ fontScale WRITE setFontScale NOTIFY inputChanged)
  Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY inputChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY inputChanged)

 public:
  explicit TaglineCardImage(QQuickItem* parent = nullptr) : PreviewImageItem(parent) {}

  QString text() const { return text_; }
  QString style() const { return style_; }
  double fontScale() const { return fontScale_; }
  QString accentHex() const { return accentHex_; }
  QString language() const { return language_; }
  void setText(const QString& v);
  void setStyle(const QString& v);
  void setFontScale(double v);
  void setAccentHex(const QString& v);
  void setLanguage(const QString& v);

  /// The output frame the card is drawn over.
  static constexpr int outputWidth = 1080;
  static constexpr int outputHeight = 1920;

 Q_SIGNALS:
  void inputChanged();

 protected:
  QString makeKey() const override;
  Render makeRender() const override;

 private:
  void changed();

  QString text_;
  QString style_ = QStringLiteral("titleCardWhite");
  double fontScale_ = 1.0;
  QString accentHex_ = QStringLiteral("#FFD700");
  QString language_ = QStringLiteral("english");
};

/// A tagline style's sample card (TaglineCardPreview::renderSample, 540 × 960).
class TaglineSwatchImage : public PreviewImageItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY inputChanged)
  Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY inputChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY inputChanged)

 public:
  explicit TaglineSwatchImage(QQuickItem* parent = nullptr) : PreviewImageItem(parent) {}

  QString style() const { return style_; }
  QString accentHex() const { return accentHex_; }
  QString language() const { return language_; }
  void setStyle(const QString& v);
  void setAccentHex(const QString& v);
  void setLanguage(const QString& v);

 Q_SIGNALS:
  void inputChanged();

 protected:
  QString makeKey() const override;
  Render makeRender() const override;

 private:
  void changed();

  QString style_ = QStringLiteral("titleCardWhite");
  QString accentHex_ = QStringLiteral("#FFD700");
  QString language_ = QStringLiteral("english");
};

/// One caption line drawn by CaptionTilePreview::renderTile in the style's text style, at the
/// primary screen's pixel scale (2 without a screen). Its implicit size is the shown size
/// (caption_tile::displaySize); without an image (the tile gives none) it shows the text in bold
/// white at 15 points. Without `hasOverrideText` it draws the language's sample words.
class CaptionGlyphImage : public PreviewImageItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY inputChanged)
  Q_PROPERTY(double fontScale READ fontScale WRITE setFontScale NOTIFY inputChanged)
  Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY inputChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY inputChanged)
  /// Shown points per point of the tile's natural size.
  Q_PROPERTY(double displayScaleRatio READ displayScaleRatio WRITE setDisplayScaleRatio NOTIFY inputChanged)
  /// The widest it is shown, in points; 0 or less: no limit.
  Q_PROPERTY(double maxWidthPts READ maxWidthPts WRITE setMaxWidthPts NOTIFY inputChanged)
  Q_PROPERTY(QString overrideText READ overrideText WRITE setOverrideText NOTIFY inputChanged)
  Q_PROPERTY(bool hasOverrideText READ hasOverrideText WRITE setHasOverrideText NOTIFY inputChanged)
  Q_PROPERTY(QString highlightWordOverride READ highlightWordOverride WRITE setHighlightWordOverride NOTIFY inputChanged)
  Q_PROPERTY(bool hasHighlightWordOverride READ hasHighlightWordOverride WRITE setHasHighlightWordOverride NOTIFY inputChanged)
  /// The text drawn (the override or the sample words) and the word highlighted ("" for none).
  Q_PROPERTY(QString shownText READ shownText NOTIFY inputChanged)
  Q_PROPERTY(QString shownHighlight READ shownHighlight NOTIFY inputChanged)
  /// The device pixels per point the tile is drawn at.
  Q_PROPERTY(double pixelScale READ pixelScale NOTIFY inputChanged)

 public:
  explicit CaptionGlyphImage(QQuickItem* parent = nullptr);

  QString style() const { return style_; }
  double fontScale() const { return fontScale_; }
  QString accentHex() const { return accentHex_; }
  QString language() const { return language_; }
  double displayScaleRatio() const { return displayScaleRatio_; }
  double maxWidthPts() const { return maxWidthPts_; }
  QString overrideText() const { return overrideText_; }
  bool hasOverrideText() const { return hasOverrideText_; }
  QString highlightWordOverride() const { return highlightWordOverride_; }
  bool hasHighlightWordOverride() const { return hasHighlightWordOverride_; }
  QString shownText() const;
  QString shownHighlight() const;
  double pixelScale() const { return pixelScale_; }

  void setStyle(const QString& v);
  void setFontScale(double v);
  void setAccentHex(const QString& v);
  void setLanguage(const QString& v);
  void setDisplayScaleRatio(double v);
  void setMaxWidthPts(double v);
  void setOverrideText(const QString& v);
  void setHasOverrideText(bool v);
  void setHighlightWordOverride(const QString& v);
  void setHasHighlightWordOverride(bool v);

 Q_SIGNALS:
  void inputChanged();

 protected:
  QString makeKey() const override;
  Render makeRender() const override;
  void renderArrived() override;
  void paintWithoutImage(QPainter* painter) override;

 private:
  void updateSize();
  void changed();

  QString style_ = QStringLiteral("boldWord");
  double fontScale_ = 1.0;
  QString accentHex_ = QStringLiteral("#FFD700");
  QString language_ = QStringLiteral("english");
  double displayScaleRatio_ = 1.0;
  double maxWidthPts_ = 0;
  QString overrideText_;
  bool hasOverrideText_ = false;
  QString highlightWordOverride_;
  bool hasHighlightWordOverride_ = false;
  double pixelScale_ = 2;
  bool failed_ = false;  // the current key's render gave no image
};

}  // namespace kelvara
