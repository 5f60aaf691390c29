#pragma once
// QML `PreviewStageLayout`: where the preview sheet puts its stage, the 9:16 box that holds the
// glow and the player. The stage is the largest 9:16 box that fits inside the sheet less a
// 28-pt margin on every side; it never shrinks below 320 pt wide or 480 pt tall (it keeps 9:16
// and grows past the margins instead, centred). The sheet itself is at least 380 × 640 pt, where
// the stage is 324 × 576. Lengths are logical pixels. GUI thread only (the rule is pure).
//
//   PreviewStageLayout { id: stage; sheetWidth: root.width; sheetHeight: root.height }
//   Item { width: stage.stageWidth; height: stage.stageHeight; anchors.centerIn: parent }

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class PreviewStageLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double sheetWidth READ sheetWidth WRITE setSheetWidth NOTIFY layoutChanged)
  Q_PROPERTY(double sheetHeight READ sheetHeight WRITE setSheetHeight NOTIFY layoutChanged)
  Q_PROPERTY(double stageWidth READ stageWidth NOTIFY layoutChanged)
  Q_PROPERTY(double stageHeight READ stageHeight NOTIFY layoutChanged)
  Q_PROPERTY(double minimumSheetWidth READ minimumSheetWidth CONSTANT)
  Q_PROPERTY(double minimumSheetHeight READ minimumSheetHeight CONSTANT)

 public:
  static constexpr double aspect = 9.0 / 16.0;  ///< width over height
  static constexpr double margin = 28;
  static constexpr QSizeF minimumStage{320, 480};
  static constexpr QSizeF minimumSheet{380, 640};

  /// The stage for a sheet of this size (a negative or non-finite length counts as 0).
  static QSizeF stageSize(QSizeF sheet);

  explicit PreviewStageLayout(QObject* parent = nullptr);

  double sheetWidth() const { return sheet_.width(); }
  double sheetHeight() const { return sheet_.height(); }
  void setSheetWidth(double v);
  void setSheetHeight(double v);
  double stageWidth() const { return stage_.width(); }
  double stageHeight() const { return stage_.height(); }
  double minimumSheetWidth() const { return minimumSheet.width(); }
  double minimumSheetHeight() const { return minimumSheet.height(); }

 Q_SIGNALS:
  void layoutChanged();

 private:
  void relayout();
  QSizeF sheet_{0, 0};
  QSizeF stage_;
};

}  // namespace kelvara
