#pragma once
// Layout rules of the picture tile (ThumbFrame) and the vertical clip frame (VerticalFrame),
// as pure functions. Lengths are logical pixels in a w × h frame rectangle with its origin at
// the top-left corner and y downward; nothing here draws.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kelvara {

struct ThumbFrameGeometry {
  /// The largest rectangle of width ÷ height = ratio that fits `available`, centred in it. An
  /// empty rectangle when the ratio or the space is not a positive number.
  static QRectF aspectFit(QSizeF available, double ratio);

  /// The part of an image of `imageSize` that aspect-fill shows in `target`: the image is scaled
  /// uniformly to cover the target and centred, and the overflow is cut off.
  static QRectF aspectFillSource(QSizeF imageSize, QSizeF target);

  /// The progress track: 2 high across w − 12, inset 6 from the left, right and bottom edges.
  static QRectF progressTrack(QSizeF frame);
  /// The fill's width: max(0, (w − 12) · progress); not clamped above; NaN counts as 0.
  static double progressFillWidth(QSizeF frame, double progress);

  /// The label's top-left corner: 8 from the leading edge, 6 from the top.
  static QPointF labelOrigin() { return {8, 6}; }
  /// The time badge around text of `textSize`: padded 5 left and right and 1 top and bottom,
  /// 6 from the trailing edge and 6 from the bottom.
  static QRectF timeBadge(QSizeF frame, QSizeF textSize);
};

struct VerticalFrameGeometry {
  static constexpr double ratio = 9.0 / 16.0;

  /// The inner guide outline's rectangle: inset 0.06 w left and right, 0.1 h at the top and
  /// 0.14 h at the bottom (the 1-pt line is drawn inside it).
  static QRectF guideOutline(QSizeF frame);

  /// Chrome segment `index` (0…5): 2 high, 3 apart, sharing the width between 0.06 w insets,
  /// the row centred at (0.5 w, 0.06 h).
  static QRectF chromeSegment(QSizeF frame, int index);

  /// Centre of the tagline card: (0.5 w, 0.14 h + 20); the card is 0.84 w wide.
  static QPointF taglineCenter(QSizeF frame) { return {0.5 * frame.width(), 0.14 * frame.height() + 20}; }
  /// Centre of the caption row: (0.5 w, 0.82 h); the row is 0.84 w wide.
  static QPointF captionCenter(QSizeF frame) { return {0.5 * frame.width(), 0.82 * frame.height()}; }
  static double contentWidth(QSizeF frame) { return 0.84 * frame.width(); }
};

/// The caption line of the vertical frame: the first one or two words go on the accent chip,
/// the rest into the tail.
struct CaptionSplit {
  QString lead;
  QString tail;
  bool operator==(const CaptionSplit&) const = default;
};

/// Splits at space characters into at most three pieces (at most two splits, at the first
/// spaces met from the start), dropping empty pieces. The lead is the first one or two pieces
/// joined with one space; the tail is the third piece, the whole remainder after the second
/// split with its spaces unchanged, or empty.
CaptionSplit splitCaption(const QString& text);

}  // namespace kelvara
