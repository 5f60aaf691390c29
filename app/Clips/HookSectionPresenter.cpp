/*
 * Decides what the hook card shows. look() gathers the context's values and the preview flag into
 * Facts, and the pure lookOf() derives the card from them on each property read. A change of
 * context, a context change signal or a new preview state only emits changed(), and QML then reads
 * again.
 */
#include "app/Clips/HookSectionPresenter.h"

#include <QCoreApplication>

#include "app/Clips/TunerParts.h"
#include "app/DesignSystem/DSColor.h"

namespace kelvara {

namespace hook_section {

QString sourceRangeText(double startSeconds, double endSeconds) {
  const QString range = formatMinutesSeconds(startSeconds) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(endSeconds);
  // Computed from the unrounded times, so 65.4 to 72.0 gives "6.6s" whatever the m:ss texts
  // suggest.
  const QString length = QString::asprintf("%.1fs", endSeconds - startSeconds);
  return QCoreApplication::translate("TunerIntroSection", "From source %1 \u00B7 %2").arg(range, length);
}

Look lookOf(const Facts& f) {
  Look look;
  look.hookCard = f.usableColdOpen && f.projectColdOpenEnabled;
  look.switchOn = f.introEnabled;
  look.dimmed = !f.introEnabled;
  look.hookOff = !f.introEnabled;
  if (f.usableColdOpen) look.sourceRangeText = sourceRangeText(f.coldOpenStart, f.coldOpenEnd);
  // Shared by Preview and the hint so the two cannot both be on. While a teaser plays both are
  // off: Preview because of previewActive, the hint because the render has a hook.
  const bool renderHasHook = f.renderedClipHasHook && f.projectColdOpenEnabled;
  look.previewEnabled = look.hookCard && renderHasHook && !f.previewActive;
  look.previewLabelColor = look.previewEnabled ? DSColor::textPrimary.toQColor() : DSColor::white28.toQColor();
  look.hintVisible = look.hookCard && !renderHasHook;
  return look;
}

}  // namespace hook_section

HookSectionPresenter::HookSectionPresenter(QObject* parent) : QObject(parent) {}

void HookSectionPresenter::setContext(ClipEditorContext* context) {
  if (context_ == context) return;
  QObject::disconnect(connection_);
  context_ = context;
  if (context) connection_ = connect(context, &ClipEditorContext::changed, this, &HookSectionPresenter::changed);
  Q_EMIT contextChanged();
  Q_EMIT changed();
}

void HookSectionPresenter::setPreviewActive(bool active) {
  if (previewActive_ == active) return;
  previewActive_ = active;
  Q_EMIT changed();
}

hook_section::Look HookSectionPresenter::look() const {
  hook_section::Facts facts;
  facts.previewActive = previewActive_;
  // Without a context the defaults leave no usable cold open, so the card is off although the
  // switch reads on.
  if (context_) {
    facts.usableColdOpen = context_->usableColdOpen();
    facts.coldOpenStart = context_->coldOpenStart();
    facts.coldOpenEnd = context_->coldOpenEnd();
    facts.projectColdOpenEnabled = context_->projectColdOpenEnabled();
    facts.introEnabled = context_->introEnabled();
    facts.renderedClipHasHook = context_->renderedClipHasHook();
  }
  return hook_section::lookOf(facts);
}

}  // namespace kelvara
