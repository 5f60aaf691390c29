/*
 * Keeps the duration, the field's text and the preset/custom mode in step while the user edits.
 * Commits, steps and menu choices that change the duration pass through apply; setValue alone
 * takes the owner's value and leaves text and mode as they are, so sync has to follow when those
 * should match it.
 */
#include "app/Library/DurationEditor.h"

#include <QCoreApplication>
#include <QVariantList>

#include "app/Library/AnalysisOptionsRules.h"

namespace kelvara {

void DurationEditor::setValue(int value) {
  if (value == value_) return;
  value_ = value;
  Q_EMIT valueChanged();
}

void DurationEditor::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT stateChanged();
}

QVariantList DurationEditor::presets() const {
  QVariantList out;
  for (const auto seconds : analysis_options::durationPresets) out.append(static_cast<int>(seconds));
  return out;
}

QVariantList DurationEditor::clipCounts() const {
  QVariantList out;
  for (const auto count : analysis_options::clipCounts) out.append(static_cast<int>(count));
  return out;
}

void DurationEditor::apply(int value) {
  setValue(value);
  // Emitted after the value is stored, so an owner that writes the same number back is stopped by
  // setValue's equality check.
  Q_EMIT edited(value);
}

void DurationEditor::sync() {
  isCustom_ = analysis_options::isCustomDuration(value_);
  text_ = QString::number(value_);
  Q_EMIT stateChanged();
}

void DurationEditor::enterCustom() {
  text_ = QString::number(value_);
  isCustom_ = true;
  Q_EMIT stateChanged();
}

void DurationEditor::commit() {
  const auto next = static_cast<int>(analysis_options::committedDuration(text_, value_));
  if (next != value_) apply(next);
  // Done even when the duration did not change, so that refused or clamped text does not stay in
  // the field.
  setText(QString::number(next));
}

void DurationEditor::choosePreset() {
  // Commits first, while the typed text still counts; the mode changes even if the result is no
  // preset.
  commit();
  if (!isCustom_) return;
  isCustom_ = false;
  Q_EMIT stateChanged();
}

void DurationEditor::step(int direction) {
  const auto next = static_cast<int>(analysis_options::steppedDuration(value_, direction));
  if (next != value_) apply(next);
  setText(QString::number(next));
}

void DurationEditor::choose(int seconds) {
  if (seconds != value_) apply(seconds);
}

QString DurationEditor::secondsText(int seconds) {
  return QCoreApplication::translate("AnalysisOptionsPanel", "%1 s").arg(seconds);
}

QString DurationEditor::clipsText(int count) {
  return QCoreApplication::translate("AnalysisOptionsPanel", "%1 clips").arg(count);
}

double DurationEditor::displayedCaptionScale(double scale) { return analysis_options::displayedCaptionScale(scale); }

}  // namespace kelvara
