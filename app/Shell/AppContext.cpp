/*
 * Lets QML read the application container before it exists: the getters check a guarded pointer
 * and answer false, null or empty handles until attach() has filled it. attach() runs from the
 * constructor when the registry is already ready, and otherwise from its ready signal. After that
 * the container's change signals are passed straight on.
 */
#include "app/Shell/AppContext.h"

#include <QQmlEngine>

#include "app/Foundation/AppServices.h"
#include "app/Shell/AppContainer.h"

namespace kelvara {

AppContext* AppContext::create(QQmlEngine* engine, QJSEngine*) { return new AppContext(AppServices::of(*engine)); }

AppContext::AppContext(AppServices& registry, QObject* parent) : QObject(parent), registry_(registry) {
  connect(&registry_, &AppServices::ready, this, &AppContext::attach);
  connect(&registry_, &AppServices::failed, this, &AppContext::startupErrorChanged);
  if (registry_.isReady()) attach();
}

void AppContext::attach() {
  // A second pass would connect the container's signals twice, and each change would then be
  // notified twice.
  if (container_) return;
  const auto container = registry_.get<AppContainer*>();
  if (!container || !*container) return;
  container_ = *container;
  if (const auto tabs = registry_.get<AccountTabServicesObject>()) accountTabServices_ = tabs->object;
  connect(container_, &AppContainer::isSignedInChanged, this, &AppContext::isSignedInChanged);
  connect(container_, &AppContainer::onboardingCompleteChanged, this, &AppContext::onboardingCompleteChanged);
  // Emitted after both pointers are stored, because the object properties notify through this
  // signal and are read again at once.
  Q_EMIT readyChanged();
  // Bindings have seen false until now, so only a flag that is already true counts as a change.
  if (container_->isSignedIn()) Q_EMIT isSignedInChanged();
  if (container_->onboardingComplete()) Q_EMIT onboardingCompleteChanged();
}

QString AppContext::startupError() const { return registry_.error(); }

bool AppContext::isSignedIn() const { return container_ && container_->isSignedIn(); }

bool AppContext::onboardingComplete() const { return container_ && container_->onboardingComplete(); }

void AppContext::setOnboardingComplete(bool value) {
  if (container_) container_->setOnboardingComplete(value);
}

EntitlementState* AppContext::entitlement() const { return container_ ? container_->entitlement() : nullptr; }

AccountHandles AppContext::account() const { return container_ ? container_->account() : AccountHandles{}; }

SelfUpdater* AppContext::updater() const { return container_ ? container_->updater() : nullptr; }

void AppContext::reconcileEntitlement() {
  if (container_) container_->reconcileEntitlement();
}

}  // namespace kelvara
