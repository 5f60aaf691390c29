#include "app/Clips/PreviewStageLayout.h"

#include <algorithm>
#include <cmath>

namespace kelvara {
namespace {

double length(double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; }

}  // namespace

QSizeF PreviewStageLayout::stageSize(QSizeF sheet) {
  const double w = length(length(sheet.width()) - 2 * margin);
  const double h = length(length(sheet.height()) - 2 * margin);
  // Fit: bound by whichever side runs out first.
  double width = std::min(w, h * aspect);
  // The minimum box keeps the shape: the smallest 9:16 box at least 320 × 480.
  width = std::max({width, minimumStage.width(), minimumStage.height() * aspect});
  return {width, width / aspect};
}

PreviewStageLayout::PreviewStageLayout(QObject* parent) : QObject(parent), stage_(stageSize(sheet_)) {}

void PreviewStageLayout::setSheetWidth(double v) {
  if (sheet_.width() == v) return;
  sheet_.setWidth(v);
  relayout();
}

void PreviewStageLayout::setSheetHeight(double v) {
  if (sheet_.height() == v) return;
  sheet_.setHeight(v);
  relayout();
}

void PreviewStageLayout::relayout() {
  stage_ = stageSize(sheet_);
  Q_EMIT layoutChanged();
}

}  // namespace kelvara
