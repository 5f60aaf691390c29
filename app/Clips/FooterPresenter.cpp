/*
 * Decides what the clip editor's footer shows. Each property read goes through look(), which
 * copies the context's state and the hover flag into Facts and hands them to the pure lookOf(). No
 * result is cached, so emitting changed() is enough to refresh QML.
 */
#include "app/Clips/FooterPresenter.h"

#include <QCoreApplication>

#include "app/DesignSystem/DSColor.h"

namespace kelvara {

namespace tuner_footer {

QString changeCountText(int changes) {
  if (changes == 1) return QCoreApplication::translate("TunerFooter", "1 change");
  return QCoreApplication::translate("TunerFooter", "%1 changes").arg(changes);
}

// Rendering overrides the rest: with a failed render, 3 changes and a new render running, there is
// no banner and no count, only the rendering form.
Look lookOf(const Facts& f) {
  Look look;
  look.bannerShown = f.renderFailed && !f.rendering;
  if (look.bannerShown) look.bannerMessage = f.renderError;
  if (f.changeCount >= 1 && !f.rendering) look.countText = changeCountText(f.changeCount);
  look.applyForm = f.rendering ? ApplyForm::rendering : f.pending ? ApplyForm::accent : ApplyForm::inert;
  look.resetEnabled = !f.atDefault;
  // The default state is tested before hover, so a disabled Reset does not light up under the
  // pointer.
  look.resetColor = f.atDefault       ? DSColor::white28.toQColor()
                    : f.hoveringReset ? DSColor::textPrimary.toQColor()
                                      : DSColor::textSecondary.toQColor();
  look.resetAsksFirst = f.pending;
  return look;
}

}  // namespace tuner_footer

FooterPresenter::FooterPresenter(QObject* parent) : QObject(parent) {}

void FooterPresenter::setContext(ClipEditorContext* context) {
  if (context_ == context) return;
  // Without this the previous context would keep triggering changed(). Disconnecting an empty
  // handle does nothing.
  QObject::disconnect(connection_);
  context_ = context;
  if (context) connection_ = connect(context, &ClipEditorContext::changed, this, &FooterPresenter::changed);
  Q_EMIT contextChanged();
  Q_EMIT changed();
}

void FooterPresenter::setHoveringReset(bool hovering) {
  if (hoveringReset_ == hovering) return;
  hoveringReset_ = hovering;
  Q_EMIT changed();
}

tuner_footer::Look FooterPresenter::look() const {
  tuner_footer::Facts facts;
  facts.hoveringReset = hoveringReset_;
  // Without a context the Facts defaults apply: Apply inert, Reset disabled.
  if (context_) {
    facts.renderFailed = context_->renderFailed();
    facts.renderError = context_->renderError();
    facts.changeCount = context_->changeCount();
    facts.rendering = context_->isRendering();
    facts.pending = context_->hasUnappliedChanges();
    facts.atDefault = context_->atDefault();
  }
  return tuner_footer::lookOf(facts);
}

FooterPresenter::ApplyForm FooterPresenter::applyForm() const {
  switch (look().applyForm) {
    case tuner_footer::ApplyForm::accent: return Accent;
    case tuner_footer::ApplyForm::rendering: return Rendering;
    case tuner_footer::ApplyForm::inert: break;
  }
  return Inert;
}

}  // namespace kelvara
