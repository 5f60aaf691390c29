#pragma once
// What the main window is given as `appContainer` until the real container is built in main:
// nobody is signed in, and the onboarding's completion is the stored setting
// "onboardingComplete" (absent = not complete). GUI thread only.

#include <QObject>

#include "app/Shell/UserDefaults.h"

namespace kelvara::detail {

class StandInAppContainer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isSignedIn READ isSignedIn CONSTANT)
  Q_PROPERTY(bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)

 public:
  explicit StandInAppContainer(UserDefaults& defaults, QObject* parent = nullptr)
      : QObject(parent), defaults_(defaults), onboardingComplete_(defaults.boolValue(QStringLiteral("onboardingComplete"))) {}

  bool isSignedIn() const { return false; }
  bool onboardingComplete() const { return onboardingComplete_; }
  void setOnboardingComplete(bool complete) {
    if (complete == onboardingComplete_) return;
    onboardingComplete_ = complete;
    defaults_.set(QStringLiteral("onboardingComplete"), complete);
    Q_EMIT onboardingCompleteChanged();
  }

 Q_SIGNALS:
  void onboardingCompleteChanged();

 private:
  UserDefaults& defaults_;
  bool onboardingComplete_;
};

}  // namespace kelvara::detail
