#pragma once
// QML singleton `ProcessingFormat`: the small derived values the processing screen's parts draw
// (a bar's done width, a queue row's texts and pill, a size row's value, the bar's finishing
// ease). Pure functions; GUI thread (QML).

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "SharedModels/Library/PassType.h"

namespace kelvara {

namespace processing_format {
/// The done part of a bar `width` wide: width × progress clamped to 0–1 (0 for a progress that is
/// not a number).
double progressDoneWidth(double width, double progress);
/// "<n> of 6 passes": the 1-based position of the pass in running order, 1 when there is none.
QString passesText(std::optional<PassType> pass);
/// The queue row's pill: "processing" for a running job, "queued" for every other.
QString queuePillStatus(JobStatus status);
/// A font scale as "%.2f×" with a full stop whatever the locale ("1.05×").
QString scaleText(double scale);
}  // namespace processing_format

class ProcessingFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  /// The ease of the bar's one animated change, to full at the end of a run.
  Q_PROPERTY(QEasingCurve finishEasing READ finishEasing CONSTANT)
  Q_PROPERTY(int finishDuration READ finishDuration CONSTANT)

 public:
  explicit ProcessingFormat(QObject* parent = nullptr) : QObject(parent) {}

  static QEasingCurve finishEasing();
  static int finishDuration() { return 300; }

  Q_INVOKABLE double progressDoneWidth(double width, double progress) const {
    return processing_format::progressDoneWidth(width, progress);
  }
  /// From the pass's raw name ("" or unknown: the first pass).
  Q_INVOKABLE QString passesText(const QString& pass) const;
  /// From the status's raw name.
  Q_INVOKABLE QString queuePillStatus(const QString& status) const;
  Q_INVOKABLE QString scaleText(double scale) const { return processing_format::scaleText(scale); }
};

}  // namespace kelvara
