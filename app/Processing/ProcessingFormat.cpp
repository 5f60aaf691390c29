/*
 * Works out the small values that the bar, the queue rows and the size rows draw. The free
 * functions hold the rules on typed values, and the QML-facing methods turn raw enum text into
 * those types before calling them.
 */
#include "app/Processing/ProcessingFormat.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

#include "app/Foundation/StyleNames.h"

namespace kelvara {
namespace processing_format {

double progressDoneWidth(double width, double progress) {
  // NaN progress needs its own test because std::clamp would hand it back. Writing !(width > 0)
  // also catches a NaN width.
  if (std::isnan(progress) || !(width > 0)) return 0;
  // A bar 200 wide at progress 1.5 gives 200, not 300.
  return width * std::clamp(progress, 0.0, 1.0);
}

QString passesText(std::optional<PassType> pass) {
  const auto& cases = platform::RawEnumTraits<PassType>::cases;
  std::size_t position = 1;
  for (std::size_t i = 0; pass && i < cases.size(); ++i) {
    if (cases[i].first == *pass) position = i + 1;
  }
  return QString::number(position) + QStringLiteral(" of ") + QString::number(cases.size()) + QStringLiteral(" passes");
}

QString queuePillStatus(JobStatus status) {
  return status == JobStatus::running ? QStringLiteral("processing") : QStringLiteral("queued");
}

QString scaleText(double scale) { return style_names::fontScaleText(scale); }

}  // namespace processing_format

QEasingCurve ProcessingFormat::finishEasing() {
  // Ease-out: the bar arrives slowing down.
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The second control point is as high as the end point, which makes the curve flat on arrival.
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

QString ProcessingFormat::passesText(const QString& pass) const {
  return processing_format::passesText(fromRaw<PassType>(pass.toStdString()));
}

QString ProcessingFormat::queuePillStatus(const QString& status) const {
  const auto parsed = fromRaw<JobStatus>(status.toStdString());
  // Unreadable text counts as pending and so reads "queued".
  return processing_format::queuePillStatus(parsed.value_or(JobStatus::pending));
}

}  // namespace kelvara
