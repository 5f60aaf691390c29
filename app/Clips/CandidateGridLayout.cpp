/*
 * Works out the clip grid's geometry, answering a non-finite or non-positive width with a fixed
 * fallback before any arithmetic. columnWidth divides by what columns returns, and
 * tallestCardHeight adds the text part to stillHeight.
 */
#include "app/Clips/CandidateGridLayout.h"

#include <algorithm>
#include <cmath>

namespace kelvara::candidate_grid {

int columns(double gridWidth) {
  if (!std::isfinite(gridWidth) || gridWidth <= 0) return 1;
  // One extra gap is added because n columns have n - 1 gaps: 504 gives 528 / 264 = 2, 503 still
  // gives 1. The cap keeps the cast within int.
  const double fit = std::floor((std::min(gridWidth, 1e7) + spacing) / (minimumColumnWidth + spacing));
  return std::max(1, static_cast<int>(fit));
}

double columnWidth(double gridWidth) {
  if (!std::isfinite(gridWidth) || gridWidth <= 0) return 0;
  const int n = columns(gridWidth);
  return std::max(0.0, (gridWidth - spacing * (n - 1)) / n);
}

double pinnedWidth(double viewportWidth, double scrollerWidth) {
  if (!std::isfinite(viewportWidth) || viewportWidth <= 0) return 0;
  const double scroller = std::isfinite(scrollerWidth) ? std::max(0.0, scrollerWidth) : 0;
  return std::max(0.0, viewportWidth - scroller);
}

double stillHeight(double cardWidth) {
  if (!std::isfinite(cardWidth) || cardWidth <= 0) return 0;
  // 0.5625 is 9 / 16, so a 270 wide card gets a 480 high still.
  return std::round(cardWidth / 0.5625);
}

double tallestCardHeight(double cardWidth, double taglineTwoLines) {
  const double tagline = std::isfinite(taglineTwoLines) ? std::max(34.0, taglineTwoLines) : 34.0;
  // Text part: 11 above, the tagline, 8 and the 16-pt badge line, 13 below.
  return stillHeight(cardWidth) + 11 + tagline + 8 + 16 + 13;
}

}  // namespace kelvara::candidate_grid
