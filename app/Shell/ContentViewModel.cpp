/*
 * Turns a posted presentSignIn notification into a flag that QML can watch. Opening and closing
 * both go through one setter, which signals just on a real change, so repeated requests stay
 * silent.
 */
#include "app/Shell/ContentViewModel.h"

namespace kelvara {

ContentViewModel::ContentViewModel(QObject* parent) : ContentViewModel(AppNotificationCenter::defaultCenter(), parent) {}

ContentViewModel::ContentViewModel(AppNotificationCenter& center, QObject* parent) : QObject(parent) {
  connect(&center, &AppNotificationCenter::posted, this, [this](const QString& name, const QVariant&, const QVariantMap&) {
    if (name == app_notification::presentSignIn) setShowSignIn(true);
  });
}

void ContentViewModel::setShowSignIn(bool show) {
  if (show == showSignIn_) return;
  showSignIn_ = show;
  Q_EMIT showSignInChanged();
}

}  // namespace kelvara
