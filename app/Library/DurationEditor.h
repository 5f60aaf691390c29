#pragma once
// The analysis options card's clip-duration control: preset menu or free-entry field, the
// field's text, its commit and the stepper (AnalysisOptionsRules), and the chips' texts. It
// holds the field's editing state only; the duration itself is the owner's `value`, and every
// change of it is reported through `edited`. GUI thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class DurationEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  /// The duration in force (bind it to the owner's value).
  Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(bool isCustom READ isCustom NOTIFY stateChanged)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY stateChanged)
  Q_PROPERTY(QVariantList presets READ presets CONSTANT)
  Q_PROPERTY(QVariantList clipCounts READ clipCounts CONSTANT)

 public:
  explicit DurationEditor(QObject* parent = nullptr) : QObject(parent) {}

  int value() const { return value_; }
  void setValue(int value);
  bool isCustom() const { return isCustom_; }
  QString text() const { return text_; }
  void setText(const QString& text);
  QVariantList presets() const;
  QVariantList clipCounts() const;

  /// When the card is shown: custom mode exactly when the value is no preset; the field shows it.
  Q_INVOKABLE void sync();
  /// "Custom…": the field shows the value and takes over.
  Q_INVOKABLE void enterCustom();
  /// Return, loss of focus: the field's text becomes the duration (clamped to 30–600) unless it
  /// is empty or no whole number; the field then shows the duration in force.
  Q_INVOKABLE void commit();
  /// "Choose a preset": commit, then the preset menu again.
  Q_INVOKABLE void choosePreset();
  /// The stepper: ±5 within 30–600; the field shows the result.
  Q_INVOKABLE void step(int direction);
  /// A preset chosen from the menu.
  Q_INVOKABLE void choose(int seconds);

  /// "90 s" — the menu's chip and entries.
  Q_INVOKABLE static QString secondsText(int seconds);
  /// "10 clips".
  Q_INVOKABLE static QString clipsText(int count);
  /// The caption size segment shown as selected for a scale.
  Q_INVOKABLE static double displayedCaptionScale(double scale);

 Q_SIGNALS:
  void valueChanged();
  void stateChanged();
  /// The duration the user set.
  void edited(int value);

 private:
  void apply(int value);

  int value_ = 90;
  bool isCustom_ = false;
  QString text_;
};

}  // namespace kelvara
