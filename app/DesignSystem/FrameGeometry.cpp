/*
 * Computes rectangles and widths for the two frame kinds and splits a caption into chip and tail.
 * The functions keep no state and depend only on their arguments, so they can be called in any
 * order.
 */
#include "app/DesignSystem/FrameGeometry.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kelvara {

QRectF ThumbFrameGeometry::aspectFit(QSizeF available, double ratio) {
  const double aw = available.width();
  const double ah = available.height();
  // The negated comparisons also catch NaN, which fails every comparison.
  if (!(ratio > 0) || !std::isfinite(ratio) || !(aw > 0) || !(ah > 0)) return {};
  double w = aw;
  double h = aw / ratio;
  // Full width is tried first. For 160 × 90 at ratio 9/16 the height would be 284.4, so height
  // becomes 90 and width 50.625.
  if (h > ah) {
    h = ah;
    w = ah * ratio;
  }
  return {(aw - w) / 2, (ah - h) / 2, w, h};
}

QRectF ThumbFrameGeometry::aspectFillSource(QSizeF imageSize, QSizeF target) {
  const double iw = imageSize.width();
  const double ih = imageSize.height();
  if (!(iw > 0) || !(ih > 0) || !(target.width() > 0) || !(target.height() > 0)) return {};
  // The larger scale covers both sides. A 400 × 300 image in 160 × 90 uses 0.4, showing 400 × 225
  // of the source from y = 37.5.
  const double scale = std::max(target.width() / iw, target.height() / ih);
  const double sw = target.width() / scale;
  const double sh = target.height() / scale;
  return {(iw - sw) / 2, (ih - sh) / 2, sw, sh};
}

QRectF ThumbFrameGeometry::progressTrack(QSizeF frame) {
  return {6, frame.height() - 6 - 2, std::max(0.0, frame.width() - 12), 2};
}

double ThumbFrameGeometry::progressFillWidth(QSizeF frame, double progress) {
  const double w = (frame.width() - 12) * progress;
  if (std::isnan(w)) return 0;
  // A frame narrower than 12 gives 0.
  return std::max(0.0, w);
}

QRectF ThumbFrameGeometry::timeBadge(QSizeF frame, QSizeF textSize) {
  const double bw = textSize.width() + 10;
  const double bh = textSize.height() + 2;
  return {frame.width() - 6 - bw, frame.height() - 6 - bh, bw, bh};
}

QRectF VerticalFrameGeometry::guideOutline(QSizeF frame) {
  const double w = frame.width();
  const double h = frame.height();
  return {0.06 * w, 0.1 * h, w - 0.12 * w, h - 0.1 * h - 0.14 * h};
}

QRectF VerticalFrameGeometry::chromeSegment(QSizeF frame, int index) {
  const double w = frame.width();
  const double inner = w - 0.12 * w;
  const double spacing = 3;
  // Six segments have five gaps: width 100 leaves 88 inside, so each is 73 / 6 ≈ 12.17 wide. Very
  // narrow frames give 0.
  const double segment = std::max(0.0, (inner - 5 * spacing) / 6);
  const double x = 0.06 * w + index * (segment + spacing);
  return {x, 0.06 * frame.height() - 1, segment, 2};
}

CaptionSplit splitCaption(const QString& text) {
  // At most two splits at spaces, empty pieces dropped; the third piece is the untouched rest.
  QStringList pieces;
  qsizetype start = 0;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // "a  b c d" yields "a" and "b", leaving start at "c d".
  while (i < n && pieces.size() < 2) {
    if (text[i] == u' ') {
      if (i > start) pieces << text.mid(start, i - start);
      start = i + 1;
    }
    ++i;
  }
  // The loop stores a word only on meeting a space, so a last word without one is added here.
  if (pieces.size() < 2) {
    if (n > start) pieces << text.mid(start);
  } else if (start < n) {
    pieces << text.mid(start);
  }
  CaptionSplit out;
  if (!pieces.isEmpty()) out.lead = pieces[0];
  if (pieces.size() >= 2) out.lead += u' ' + pieces[1];
  if (pieces.size() >= 3) out.tail = pieces[2];
  return out;
}

}  // namespace kelvara
