#pragma once
// QML singleton `DS`: every design token (DSColor, ShadowToken, DSMotion, Typography) for the
// screens, the one way QML makes fonts, and the placeholder-palette and colour-string rules.
//
//   color: DS.textSecondary;  font: DS.font(10.5, Font.DemiBold, 0.7)
//   Behavior on scale { NumberAnimation { duration: DS.pressDuration; easing: DS.pressEasing } }
//   ElevatedCard { shadow: DS.shadowMedium }      // { color, radius, x, y }
//
// One instance per process, created on the GUI thread with the first engine that asks for it
// and owned by C++. Tokens never change; `reduceMotion` follows the desktop (ReduceMotionSetting).

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kelvara {

class ReduceMotionSetting;

class DesignTokens : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DS)
  QML_SINGLETON

  Q_PROPERTY(QColor bg0 READ bg0 CONSTANT)
  Q_PROPERTY(QColor bg1 READ bg1 CONSTANT)
  Q_PROPERTY(QColor bg2 READ bg2 CONSTANT)
  Q_PROPERTY(QColor bg3 READ bg3 CONSTANT)
  Q_PROPERTY(QColor bg4 READ bg4 CONSTANT)
  Q_PROPERTY(QColor white04 READ white04 CONSTANT)
  Q_PROPERTY(QColor white06 READ white06 CONSTANT)
  Q_PROPERTY(QColor white10 READ white10 CONSTANT)
  Q_PROPERTY(QColor white16 READ white16 CONSTANT)
  Q_PROPERTY(QColor white22 READ white22 CONSTANT)
  Q_PROPERTY(QColor white28 READ white28 CONSTANT)
  Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
  Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
  Q_PROPERTY(QColor textTertiary READ textTertiary CONSTANT)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
  Q_PROPERTY(QColor accentLine READ accentLine CONSTANT)
  Q_PROPERTY(QColor accentGlow READ accentGlow CONSTANT)
  Q_PROPERTY(QColor accentBorder READ accentBorder CONSTANT)
  Q_PROPERTY(QColor accentDeep READ accentDeep CONSTANT)
  Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
  Q_PROPERTY(QColor success READ success CONSTANT)
  Q_PROPERTY(QColor successSoft READ successSoft CONSTANT)
  Q_PROPERTY(QColor warning READ warning CONSTANT)
  Q_PROPERTY(QColor warningSoft READ warningSoft CONSTANT)
  Q_PROPERTY(QColor danger READ danger CONSTANT)
  Q_PROPERTY(QColor dangerSoft READ dangerSoft CONSTANT)
  Q_PROPERTY(QColor info READ info CONSTANT)
  Q_PROPERTY(QColor infoSoft READ infoSoft CONSTANT)
  Q_PROPERTY(QColor meterGreen READ meterGreen CONSTANT)

  Q_PROPERTY(QVariantMap shadowSmall READ shadowSmall CONSTANT)
  Q_PROPERTY(QVariantMap shadowMedium READ shadowMedium CONSTANT)
  Q_PROPERTY(QVariantMap shadowLarge READ shadowLarge CONSTANT)

  Q_PROPERTY(QEasingCurve pressEasing READ pressEasing CONSTANT)
  Q_PROPERTY(int pressDuration READ pressDuration CONSTANT)
  Q_PROPERTY(QEasingCurve expandEasing READ expandEasing CONSTANT)
  Q_PROPERTY(int expandDuration READ expandDuration CONSTANT)
  Q_PROPERTY(QEasingCurve hoverEasing READ hoverEasing CONSTANT)
  Q_PROPERTY(int hoverDuration READ hoverDuration CONSTANT)

  Q_PROPERTY(QFont display READ display CONSTANT)
  Q_PROPERTY(QFont title READ title CONSTANT)
  Q_PROPERTY(QFont cardTitle READ cardTitle CONSTANT)
  /// The section heading's font: 10.5 semibold, tracking 0.7, capitals applied when drawn.
  Q_PROPERTY(QFont sectionLabelFont READ sectionLabelFont CONSTANT)
  Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
  Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)

  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

 public:
  /// The process-wide instance (created on first use, on the GUI thread).
  static DesignTokens* instance();
  /// For the QML engine: the same instance, kept owned by C++.
  static DesignTokens* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  QColor bg0() const;
  QColor bg1() const;
  QColor bg2() const;
  QColor bg3() const;
  QColor bg4() const;
  QColor white04() const;
  QColor white06() const;
  QColor white10() const;
  QColor white16() const;
  QColor white22() const;
  QColor white28() const;
  QColor textPrimary() const;
  QColor textSecondary() const;
  QColor textTertiary() const;
  QColor accent() const;
  QColor accentSoft() const;
  QColor accentLine() const;
  QColor accentGlow() const;
  QColor accentBorder() const;
  QColor accentDeep() const;
  QColor onAccent() const;
  QColor success() const;
  QColor successSoft() const;
  QColor warning() const;
  QColor warningSoft() const;
  QColor danger() const;
  QColor dangerSoft() const;
  QColor info() const;
  QColor infoSoft() const;
  QColor meterGreen() const;

  QVariantMap shadowSmall() const;
  QVariantMap shadowMedium() const;
  QVariantMap shadowLarge() const;

  QEasingCurve pressEasing() const;
  int pressDuration() const;
  QEasingCurve expandEasing() const;
  int expandDuration() const;
  QEasingCurve hoverEasing() const;
  int hoverDuration() const;

  QFont display() const;
  QFont title() const;
  QFont cardTitle() const;
  QFont sectionLabelFont() const;
  QString uiFamily() const;
  QString monospacedFamily() const;

  bool reduceMotion() const { return reduceMotion_; }
  /// Normally set from the desktop; tests and settings may set it directly.
  void setReduceMotion(bool v);

  /// The UI family at `size` logical pixels (fractional sizes exact), weight, tracking.
  Q_INVOKABLE QFont font(double size, int weight = QFont::Normal, double tracking = 0) const;
  /// The monospaced family, for digits that must not move.
  Q_INVOKABLE QFont monoFont(double size, int weight = QFont::Normal, double tracking = 0) const;
  /// "#RRGGBB" → colour; anything malformed → the accent colour.
  Q_INVOKABLE QColor colorFromHex(const QString& text) const;
  /// Palette entry 0…7 as a list of three colours (an index outside → entry 0).
  Q_INVOKABLE QVariantList placeholderPalette(int index) const;
  /// The palette entry of a video or clip id (upper- or lower-case UUID text); -1 for other text.
  Q_INVOKABLE int placeholderPaletteIndex(const QString& uuidText) const;
  /// A placeholder seed for an id: the low 32 bits of its stable hash (exact as a QML number);
  /// 0 for text that is not a UUID.
  Q_INVOKABLE double placeholderSeed(const QString& uuidText) const;

 signals:
  void reduceMotionChanged();

 private:
  explicit DesignTokens(QObject* parent = nullptr);
  ReduceMotionSetting* setting_;
  bool reduceMotion_ = false;
};

}  // namespace kelvara
