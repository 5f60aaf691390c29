#pragma once
// The root view's own state: whether the sign-in sheet is requested. "presentSignIn" shows it;
// the sheet's close action hides it. The onboarding layer needs no state here: it follows the
// container's `onboardingComplete`.
//
// GUI thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/Foundation/AppNotifications.h"

namespace kelvara {

class ContentViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showSignIn READ showSignIn NOTIFY showSignInChanged)

 public:
  explicit ContentViewModel(QObject* parent = nullptr);
  ContentViewModel(AppNotificationCenter& center, QObject* parent = nullptr);

  bool showSignIn() const { return showSignIn_; }
  Q_INVOKABLE void closeSignIn() { setShowSignIn(false); }

 Q_SIGNALS:
  void showSignInChanged();

 private:
  void setShowSignIn(bool show);

  bool showSignIn_ = false;
};

}  // namespace kelvara
