#pragma once
// The sign-in card's state machine: the e-mail step (address check, code request), the code
// step (six cells, attempts, the resend countdown) and the verification, with every text the
// card shows. The QML card only lays these properties out and forwards input.
//
// Phases: email → sending → code → verifying → success, with error reachable from the steps;
// an error belongs to the step it arose in (errorInCodeStep). A successful verification applies
// the account snapshot and the address to the cached account state, shows successMessage and,
// 0.6 s later, emits verified() and calls the C++ completion (setOnVerified, then the account
// handles' onSignedIn) once.
//
// When the keyring did not keep the new session (no Secret Service, a locked keyring) the
// sign-in still succeeds for this run, but the success step also shows sessionNotice and waits
// for acknowledge() before completing, so the person reads that they will be signed out when
// the application quits.
//
// Requests run on the shared worker pool; their results come back on the GUI thread. A result
// that an intervening action superseded (a new send, a resend, "Use a different email") is
// dropped. A verification that succeeds after the model was destroyed still updates the cached
// account state and runs the C++ completion.
//
// Failures are logged under "com.kelvaraworks" / "SignInCard" with the kind of failure and the
// HTTP status only: never the address, the code or the service's answer.
//
// Threads: GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/Account/AccountHandles.h"
#include "app/Foundation/BackgroundWork.h"

namespace kelvara {

class SignInCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Phase and CellState share value names (error, success): QML reaches them only by their
  // scoped names (SignInCardModel.CellState.error).
  Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
  Q_PROPERTY(kelvara::AccountHandles account READ account WRITE setAccount NOTIFY accountChanged)
  Q_PROPERTY(QString heading READ heading WRITE setHeading NOTIFY textsChanged)
  Q_PROPERTY(QString successMessage READ successMessage WRITE setSuccessMessage NOTIFY textsChanged)

  Q_PROPERTY(Phase phase READ phase NOTIFY stateChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QStringList codeDigits READ codeDigitList NOTIFY codeDigitsChanged)
  Q_PROPERTY(int attemptsRemaining READ attemptsRemaining NOTIFY stateChanged)
  Q_PROPERTY(int resendIn READ resendIn NOTIFY resendInChanged)
  /// The code cell holding the keyboard focus, -1 for none.
  Q_PROPERTY(int focusedIndex READ focusedIndexValue WRITE setFocusedIndex NOTIFY focusedIndexChanged)

  Q_PROPERTY(bool isCodeStep READ isCodeStep NOTIFY stateChanged)
  Q_PROPERTY(QString title READ title NOTIFY stateChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  Q_PROPERTY(bool showsEmailError READ showsEmailError NOTIFY stateChanged)
  Q_PROPERTY(bool showsCodeError READ showsCodeError NOTIFY stateChanged)
  Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
  Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY stateChanged)
  Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)
  Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool cellsEnabled READ cellsEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool useDifferentEmailEnabled READ useDifferentEmailEnabled NOTIFY stateChanged)
  Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY stateChanged)
  /// The look of every code cell.
  Q_PROPERTY(CellState cellState READ cellState NOTIFY stateChanged)
  /// Shown in the success step when the keyring did not keep the session; "" otherwise.
  Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY stateChanged)

 public:
  enum class Phase { error, email, sending, code, verifying, success };
  Q_ENUM(Phase)
  enum class CellState { normal, error, success };
  Q_ENUM(CellState)

  /// The two waits; tests shorten them.
  struct Timing {
    std::chrono::milliseconds countdownTick{1000};
    std::chrono::milliseconds successPause{600};
  };

  static constexpr int kCodeLength = 6;
  static constexpr int kAttempts = 5;
  static constexpr int kResendSeconds = 30;
  static constexpr std::int64_t kFreeCredits = 20;

  /// The notice shown when the keyring did not keep the session.
  static QString sessionNotKeptNotice();

  explicit SignInCardModel(QObject* parent = nullptr);
  ~SignInCardModel() override;

  const AccountHandles& account() const { return account_; }
  void setAccount(const AccountHandles& account);
  const QString& heading() const { return heading_; }
  void setHeading(const QString& heading);
  const QString& successMessage() const { return successMessage_; }
  void setSuccessMessage(const QString& message);
  /// Called once after a successful verification (also when the model is gone by then).
  void setOnVerified(std::function<void()> onVerified) { onVerified_ = std::move(onVerified); }
  void setTiming(Timing timing) { timing_ = timing; }

  Phase phase() const { return phase_; }
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const std::array<QString, kCodeLength>& codeDigits() const { return codeDigits_; }
  QStringList codeDigitList() const;
  int attemptsRemaining() const { return attemptsRemaining_; }
  int resendIn() const { return resendIn_; }
  std::optional<int> focusedIndex() const { return focusedIndex_; }
  int focusedIndexValue() const { return focusedIndex_.value_or(-1); }
  void setFocusedIndex(int index);
  /// Whether the keyring kept the session of the last successful verification.
  bool sessionKept() const { return sessionKept_; }

  bool isCodeStep() const;
  QString title() const;
  QString subtitle() const;
  QString errorMessage() const { return phase_ == Phase::error ? errorMessage_ : QString(); }
  bool showsEmailError() const { return phase_ == Phase::error && !errorInCodeStep_; }
  bool showsCodeError() const { return phase_ == Phase::error && errorInCodeStep_; }
  bool isSending() const { return phase_ == Phase::sending; }
  bool isVerifying() const { return phase_ == Phase::verifying; }
  bool isSuccess() const { return phase_ == Phase::success; }
  bool sendEnabled() const { return phase_ != Phase::sending; }
  bool cellsEnabled() const;
  bool resendEnabled() const;
  bool useDifferentEmailEnabled() const;
  QString resendLabel() const;
  CellState cellState() const;
  QString sessionNotice() const;

  Q_INVOKABLE void sendCode();
  Q_INVOKABLE void resendCode();
  Q_INVOKABLE void useDifferentEmail();
  /// Completes a sign-in whose session the keyring did not keep, once the notice was read.
  Q_INVOKABLE void acknowledge();

  // The code cells' input rules.
  Q_INVOKABLE void handleCellInput(const QString& newText, int index);
  Q_INVOKABLE void deleteBackward(int index);
  Q_INVOKABLE void focusPrevious(int index);
  Q_INVOKABLE void focusNext(int index);

 Q_SIGNALS:
  void accountChanged();
  void textsChanged();
  void stateChanged();
  void emailChanged();
  void codeDigitsChanged();
  void resendInChanged();
  void focusedIndexChanged();
  /// After a successful verification (0.6 s after the success line, or after acknowledge()).
  void verified();

 private:
  void enterCodeStep();
  void verify(const QString& code);
  void verifySucceeded(const AccountSnapshot& snapshot, const QString& address, bool kept);
  void handleWrongCode(const std::optional<QString>& reason);
  void clearErrorForEditing();
  void applyFullCode(const QStringList& digits);
  void fillDigits(const QStringList& digits, int from);
  void verifyIfComplete();
  void finishVerified();

  void setPhase(Phase phase);
  void showError(const QString& message, bool codeStep);
  void clearDigits();
  void setDigit(int index, const QString& digit);
  void setAttempts(int attempts);
  void setResendIn(int seconds);
  void startCountdown();
  void countdownTick();

  AccountHandles account_;
  QString heading_;
  QString successMessage_;
  std::function<void()> onVerified_;
  // What runs once a verification succeeded: onVerified_, then the handles' onSignedIn.
  std::function<void()> completion() const;
  Timing timing_;

  Phase phase_ = Phase::email;
  QString errorMessage_;
  bool errorInCodeStep_ = false;
  QString email_;
  std::array<QString, kCodeLength> codeDigits_;
  int attemptsRemaining_ = kAttempts;
  int resendIn_ = 0;
  std::optional<int> focusedIndex_;
  bool sessionKept_ = true;
  bool completed_ = false;

  QTimer countdown_;
  // Bumped by every action that makes an outstanding code request's answer stale.
  std::uint64_t requestGeneration_ = 0;
  BackgroundWork requests_;
  BackgroundWork verifications_{BackgroundWork::Delivery::always};
};

}  // namespace kelvara
