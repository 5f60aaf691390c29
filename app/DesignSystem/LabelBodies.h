/*
 * Exposes two small objects that QML feeds with state and reads drawing values from. Each keeps
 * just its inputs, plus the parsed status in the pill's case, and derives the rest on demand.
 * Every property that can change shares its object's appearanceChanged signal, so one emission
 * refreshes all bindings together. Measures that do not depend on state are CONSTANT and are not
 * re-read after a change.
 */
#pragma once
// The QML side of the status pill and the eyebrow: state in, what to draw out (the rules are in
// PillStatus.h and LabelStyles.h). GUI thread only.
//
//   StatusPillBody { status: "processing" }   // raw value; any other text: valid false, nothing drawn

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/DesignSystem/PillStatus.h"

namespace kelvara {

// Until a known status is set, the text getters return empty strings, the colours are transparent
// and spins is false, so bindings can read them without checking valid first.
class StatusPillBody : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY appearanceChanged)
  Q_PROPERTY(bool valid READ valid NOTIFY appearanceChanged)
  Q_PROPERTY(QString label READ label NOTIFY appearanceChanged)
  Q_PROPERTY(QString symbol READ symbol NOTIFY appearanceChanged)
  Q_PROPERTY(QString symbolWeight READ symbolWeight NOTIFY appearanceChanged)
  Q_PROPERTY(bool spins READ spins NOTIFY appearanceChanged)
  Q_PROPERTY(QColor foreground READ foreground NOTIFY appearanceChanged)
  Q_PROPERTY(QColor fill READ fill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor border READ border NOTIFY appearanceChanged)
  Q_PROPERTY(QFont labelFont READ labelFont CONSTANT)
  Q_PROPERTY(double height READ height CONSTANT)
  Q_PROPERTY(double horizontalPadding READ horizontalPadding CONSTANT)
  Q_PROPERTY(double spacing READ spacing CONSTANT)
  Q_PROPERTY(double iconBox READ iconBox CONSTANT)
  Q_PROPERTY(double iconSize READ iconSize CONSTANT)
  Q_PROPERTY(int spinPeriod READ spinPeriod CONSTANT)

 public:
  using QObject::QObject;

  QString status() const { return status_; }
  // False for a new object too, as parsed_ starts empty.
  bool valid() const { return parsed_.has_value(); }
  QString label() const;
  QString symbol() const;
  QString symbolWeight() const;
  bool spins() const;
  QColor foreground() const;
  QColor fill() const;
  QColor border() const;
  // CONSTANT is right only while this font ignores the status; a font that varied by state would
  // need the notify signal.
  QFont labelFont() const;
  double height() const { return StatusPillStyle::height; }
  double horizontalPadding() const { return StatusPillStyle::horizontalPadding; }
  double spacing() const { return StatusPillStyle::spacing; }
  double iconBox() const { return StatusPillStyle::iconBox; }
  double iconSize() const { return StatusPillStyle::iconSize; }
  int spinPeriod() const { return StatusPillStyle::spinPeriodMs; }

  // Does nothing when the text is unchanged; otherwise it parses once, and the getters use that
  // result.
  void setStatus(const QString& v);

 signals:
  void appearanceChanged();

 private:
  // Kept as given, even when unrecognised, so QML reads back what it wrote.
  QString status_;
  // Derived from status_ and written only in setStatus(), which keeps the two in step.
  std::optional<PillStatus> parsed_;
};

// Both inputs feed one appearance: the pill flag picks the font and measures, and the colour tints
// fill and border only when the flag is on.
class DSEyebrowBody : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool pill READ pill WRITE setPill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  Q_PROPERTY(QFont font READ font NOTIFY appearanceChanged)
  Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY appearanceChanged)
  Q_PROPERTY(double fixedHeight READ fixedHeight NOTIFY appearanceChanged)
  Q_PROPERTY(QColor fill READ fill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor border READ border NOTIFY appearanceChanged)
  Q_PROPERTY(double spacing READ spacing CONSTANT)
  Q_PROPERTY(double iconSize READ iconSize CONSTANT)
  Q_PROPERTY(QString iconWeight READ iconWeight CONSTANT)

 public:
  using QObject::QObject;

  bool pill() const { return pill_; }
  QColor color() const { return color_; }
  QFont font() const;
  double horizontalPadding() const;
  // Gives 0 without the pill, meaning the text's own height and not a collapsed label.
  double fixedHeight() const;
  QColor fill() const;
  QColor border() const;
  double spacing() const;
  double iconSize() const;
  QString iconWeight() const;

  void setPill(bool v);
  void setColor(const QColor& v);

 signals:
  // Also emitted for a colour change without the pill, where the derived values stay the same.
  void appearanceChanged();

 private:
  bool pill_ = false;
  // The colour before QML sets one; assigning white again emits nothing.
  QColor color_ = Qt::white;
};

}  // namespace kelvara
