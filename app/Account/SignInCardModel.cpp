/*
 * Drives a sign-in by e-mailed code as a state machine over phase_. sendCode moves from the
 * address to the code step, cell input fills codeDigits_, and a complete code goes to verify,
 * whose outcome ends in success or in an error that can be edited away. Network calls run on
 * workers; requestGeneration_ lets a late answer to an older code request be ignored. Success
 * updates the shared EntitlementState and runs the completion callbacks, even when the card has
 * been destroyed meanwhile.
 */
#include "app/Account/SignInCardModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>
#include <utility>
#include <variant>

#include "MLEngine/Account/AccountServiceError.h"
#include "Platform/Log/Log.h"
#include "app/Account/SignInText.h"
#include "app/Account/internal/LoggableError.h"

namespace kelvara {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger("com.kelvaraworks", "SignInCard");
  return logger;
}

const QString kInvalidAddress = QStringLiteral("Enter a valid email address.");
const QString kSendFailed = QStringLiteral("Couldn\u2019t send the code. Check your connection and try again.");
const QString kVerifyFailed = QStringLiteral("Couldn\u2019t verify the code. Check your connection and try again.");
const QString kResendFailed = QStringLiteral("Couldn\u2019t resend the code. Try again in a moment.");

// The outcome of a verification, carried back to the GUI thread.
struct Verified {
  AccountSnapshot snapshot;
  bool sessionKept = true;
};
// The one failure that costs an attempt; see handleWrongCode.
struct WrongCode {
  std::optional<std::string> reason;
};
// Any other failure: the attempts stay as they were and the details go to the log.
struct VerifyFailed {};
using VerifyOutcome = std::variant<Verified, WrongCode, VerifyFailed>;

// The work of asking for a sign-in code: true when the service took the request.
auto requestCodeWork(std::shared_ptr<AccountServiceClient> service, std::string address, const char* failureLog) {
  // The service and address are owned by the returned work, but failureLog is kept as a bare
  // pointer, so callers must pass a string that outlives the work, such as a literal.
  return [service = std::move(service), address = std::move(address), failureLog] {
    try {
      service->requestCode(address);
      return true;
    } catch (...) {
      log().error(failureLog, detail::loggableDescription(std::current_exception()));
      return false;
    }
  };
}

}  // namespace

QString SignInCardModel::sessionNotKeptNotice() {
  return QStringLiteral(
      "This computer\u2019s keyring couldn\u2019t keep your sign-in, so you\u2019ll be signed out when Kelvara quits.");
}

SignInCardModel::SignInCardModel(QObject* parent) : QObject(parent) {
  // Qt's default coarse timer may drift by a few percent; the countdown asks for the precise one.
  countdown_.setTimerType(Qt::PreciseTimer);
  connect(&countdown_, &QTimer::timeout, this, &SignInCardModel::countdownTick);
}

SignInCardModel::~SignInCardModel() = default;

void SignInCardModel::setAccount(const AccountHandles& account) {
  if (account == account_) return;
  account_ = account;
  Q_EMIT accountChanged();
}

void SignInCardModel::setHeading(const QString& heading) {
  if (heading == heading_) return;
  heading_ = heading;
  Q_EMIT textsChanged();
  // title() returns the heading outside the code step, so the derived state changes with it.
  Q_EMIT stateChanged();
}

void SignInCardModel::setSuccessMessage(const QString& message) {
  if (message == successMessage_) return;
  successMessage_ = message;
  Q_EMIT textsChanged();
}

void SignInCardModel::setEmail(const QString& email) {
  if (email == email_) return;
  email_ = email;
  Q_EMIT emailChanged();
  // subtitle() quotes the address during the code step, so it is announced too.
  Q_EMIT stateChanged();
}

QStringList SignInCardModel::codeDigitList() const {
  return QStringList(codeDigits_.begin(), codeDigits_.end());
}

void SignInCardModel::setFocusedIndex(int index) {
  // An index outside the cells, such as -1 or kCodeLength, means that no cell has the focus.
  const std::optional<int> value = index >= 0 && index < kCodeLength ? std::optional<int>(index) : std::nullopt;
  if (value == focusedIndex_) return;
  focusedIndex_ = value;
  Q_EMIT focusedIndexChanged();
}

bool SignInCardModel::isCodeStep() const {
  switch (phase_) {
    case Phase::code:
    case Phase::verifying:
    case Phase::success: return true;
    // An error can belong to either step, and showError recorded which one it interrupted.
    case Phase::error: return errorInCodeStep_;
    case Phase::email:
    case Phase::sending: return false;
  }
  return false;
}

QString SignInCardModel::title() const { return isCodeStep() ? QStringLiteral("Check your email") : heading_; }

QString SignInCardModel::subtitle() const {
  if (isCodeStep()) return QStringLiteral("Enter the 6-digit code sent to %1.").arg(email_);
  return QStringLiteral("You\u2019ll get %1 free credits \u2014 enough to analyze several videos.").arg(kFreeCredits);
}

bool SignInCardModel::cellsEnabled() const {
  // An error alone does not lock the cells, so a wrong code can be retyped while attempts remain.
  // At 0 attempts they stay locked until resendCode or a new code step restores the count.
  return phase_ != Phase::verifying && phase_ != Phase::success && attemptsRemaining_ >= 1;
}

bool SignInCardModel::resendEnabled() const {
  return resendIn_ <= 0 && phase_ != Phase::verifying && phase_ != Phase::success;
}

bool SignInCardModel::useDifferentEmailEnabled() const {
  return phase_ != Phase::verifying && phase_ != Phase::success;
}

QString SignInCardModel::resendLabel() const { return signin::resendLabel(resendIn_); }

SignInCardModel::CellState SignInCardModel::cellState() const {
  if (phase_ == Phase::error) return CellState::error;
  if (phase_ == Phase::success) return CellState::success;
  return CellState::normal;
}

QString SignInCardModel::sessionNotice() const {
  return phase_ == Phase::success && !sessionKept_ ? sessionNotKeptNotice() : QString();
}

void SignInCardModel::setPhase(Phase phase) {
  if (phase == phase_ && phase != Phase::error) return;
  phase_ = phase;
  Q_EMIT stateChanged();
}

void SignInCardModel::showError(const QString& message, bool codeStep) {
  // All three fields are written before the single signal, so no listener sees the error phase
  // with an old message. The signal is sent even if an error was already showing, as the text may
  // differ.
  errorMessage_ = message;
  errorInCodeStep_ = codeStep;
  phase_ = Phase::error;
  Q_EMIT stateChanged();
}

void SignInCardModel::clearDigits() {
  for (auto& digit : codeDigits_) digit.clear();
  // Always announced: a cell may show refused input that it drops when it re-reads.
  Q_EMIT codeDigitsChanged();
}

void SignInCardModel::setDigit(int index, const QString& digit) {
  // The index is not checked here; callers must pass one within the cells.
  codeDigits_[static_cast<std::size_t>(index)] = digit;
  Q_EMIT codeDigitsChanged();
}

void SignInCardModel::setAttempts(int attempts) {
  if (attempts == attemptsRemaining_) return;
  attemptsRemaining_ = attempts;
  Q_EMIT stateChanged();
}

void SignInCardModel::setResendIn(int seconds) {
  if (seconds == resendIn_) return;
  resendIn_ = seconds;
  Q_EMIT resendInChanged();
  // resendEnabled() and resendLabel() are computed from this number.
  Q_EMIT stateChanged();
}

void SignInCardModel::startCountdown() {
  // One timer for every countdown: starting again restarts it, so two countdowns never run
  // side by side (which would count down twice as fast).
  countdown_.start(static_cast<int>(timing_.countdownTick.count()));
}

void SignInCardModel::countdownTick() {
  if (resendIn_ > 0) setResendIn(resendIn_ - 1);
  // Checked after the decrement: at 1, this tick sets 0 and stops the timer at once instead of one
  // tick later.
  if (resendIn_ <= 0) countdown_.stop();
}

void SignInCardModel::sendCode() {
  // Goes on from the address step, also when that step shows an error; a request under way or the
  // code step refuses it.
  if (phase_ == Phase::sending || isCodeStep()) return;
  const QString trimmed = signin::trimmedAddress(email_);
  if (!signin::isValidAddress(trimmed)) {
    showError(kInvalidAddress, false);
    return;
  }
  // The trimmed form is stored because resendCode and verify later take the address from email_.
  setEmail(trimmed);
  setPhase(Phase::sending);
  if (!account_.session) {
    showError(kSendFailed, false);
    return;
  }
  // Numbers this request; the answer below counts only while it is the newest and the phase is
  // still sending.
  const auto generation = ++requestGeneration_;
  requests_.run(
      requestCodeWork(account_.session->accountService(), trimmed.toStdString(), "requestCode failed: %{public}s"),
      [this, generation](bool ok) {
        if (generation != requestGeneration_ || phase_ != Phase::sending) return;
        if (ok) {
          enterCodeStep();
        } else {
          showError(kSendFailed, false);
        }
      });
}

void SignInCardModel::enterCodeStep() {
  // Leftovers of an earlier try are cleared before the phase changes, so the code step opens with
  // empty cells and full attempts.
  clearDigits();
  setAttempts(kAttempts);
  setPhase(Phase::code);
  setResendIn(kResendSeconds);
  startCountdown();
  setFocusedIndex(0);
}

void SignInCardModel::resendCode() {
  if (resendIn_ != 0 || !resendEnabled() || !isCodeStep()) return;
  // Attempts and cells are reset at once, without waiting for the service to answer.
  setAttempts(kAttempts);
  clearDigits();
  setPhase(Phase::code);
  setFocusedIndex(0);
  // Also makes the answer to any earlier code request stale.
  const auto generation = ++requestGeneration_;
  if (account_.session) {
    requests_.run(
        requestCodeWork(account_.session->accountService(), email_.toStdString(), "resend requestCode failed: %{public}s"),
        [this, generation](bool ok) {
          // Only while the code step of this very resend is shown: a failure arriving after
          // another action, or during a verification, must not reopen the cells.
          if (ok || generation != requestGeneration_) return;
          if (phase_ != Phase::code && !(phase_ == Phase::error && errorInCodeStep_)) return;
          showError(kResendFailed, true);
        });
  }
  // The wait starts with the request and not with its answer, so a failed resend has to sit it out
  // as well.
  setResendIn(kResendSeconds);
  startCountdown();
}

void SignInCardModel::useDifferentEmail() {
  if (!useDifferentEmailEnabled() || !isCodeStep()) return;
  // A resend still under way must not bring its error into the address step.
  ++requestGeneration_;
  setPhase(Phase::email);
  clearDigits();
  setAttempts(kAttempts);
  setResendIn(0);
  countdown_.stop();
}

void SignInCardModel::verify(const QString& code) {
  // Disables the cells, resending and changing the address until the outcome arrives, so the same
  // code is not sent twice.
  setPhase(Phase::verifying);
  // Copied now, so that success is recorded under the address that was verified.
  const QString address = email_;
  if (!account_.session) {
    showError(kVerifyFailed, true);
    return;
  }
  // Delivered also when the card is gone meanwhile: a sign-in that succeeded still counts.
  verifications_.run(
      [session = account_.session, address, code = code.toStdString()]() -> VerifyOutcome {
        try {
          const AccountSession::SignIn signIn = session->verify(address.toStdString(), code);
          return Verified{signIn.snapshot, signIn.sessionKept};
        } catch (const AccountServiceError& e) {
          // Only a refused code becomes WrongCode; other service errors fall through to
          // VerifyFailed below.
          if (e.kind() == AccountServiceError::Kind::invalidCode) return WrongCode{e.reason()};
          log().error("verifyCode failed: %{public}s", detail::loggableDescription(std::current_exception()));
        } catch (...) {
          log().error("verifyCode failed: %{public}s", detail::loggableDescription(std::current_exception()));
        }
        return VerifyFailed{};
      },
      [self = QPointer<SignInCardModel>(this), entitlement = account_.entitlement, onVerified = completion(),
       pause = timing_.successPause, address](VerifyOutcome outcome) {
        // A live card handles the outcome itself. The rest of this function serves a card that is
        // gone and uses only what was captured when the verification began.
        if (self) {
          if (const auto* ok = std::get_if<Verified>(&outcome)) {
            self->verifySucceeded(ok->snapshot, address, ok->sessionKept);
          } else if (const auto* wrong = std::get_if<WrongCode>(&outcome)) {
            self->handleWrongCode(wrong->reason ? std::optional<QString>(QString::fromStdString(*wrong->reason)) : std::nullopt);
          } else {
            self->showError(kVerifyFailed, true);
          }
          return;
        }
        const auto* ok = std::get_if<Verified>(&outcome);
        if (ok == nullptr) return;
        // The state is held by a QPointer and may have been destroyed too.
        if (entitlement) {
          entitlement->applySnapshot(ok->snapshot);
          entitlement->setEmail(address);
        }
        // The application object is the timer's context, so the callbacks do not depend on the
        // card.
        if (onVerified) QTimer::singleShot(pause, QCoreApplication::instance(), onVerified);
      });
}

void SignInCardModel::verifySucceeded(const AccountSnapshot& snapshot, const QString& address, bool kept) {
  if (account_.entitlement) {
    account_.entitlement->applySnapshot(snapshot);
    account_.entitlement->setEmail(address);
  }
  // Set before the phase, because sessionNotice() reads both once stateChanged is sent.
  sessionKept_ = kept;
  setPhase(Phase::success);
  if (!kept) return;  // acknowledge() completes once the notice was read
  QPointer<SignInCardModel> self(this);
  // The callbacks are captured beside the guarded pointer: if the card closes during the pause,
  // they still run, only without the verified signal.
  QTimer::singleShot(timing_.successPause, QCoreApplication::instance(), [self, onVerified = completion()] {
    if (self) {
      self->finishVerified();
    } else if (onVerified) {
      onVerified();
    }
  });
}

void SignInCardModel::acknowledge() {
  // When the session was kept, the timer in verifySucceeded completes the sign-in, so there is
  // nothing to acknowledge.
  if (phase_ != Phase::success || sessionKept_) return;
  finishVerified();
}

void SignInCardModel::finishVerified() {
  // Makes completion happen once, for instance when the notice is acknowledged twice.
  if (completed_) return;
  completed_ = true;
  Q_EMIT verified();
  completion()();
}

std::function<void()> SignInCardModel::completion() const {
  // Copies both callbacks, so the result can run after the card has gone. The card's own callback
  // comes first, then the one from the account handles; unset ones are skipped.
  return [own = onVerified_, handles = account_.onSignedIn] {
    if (own) own();
    if (handles) handles();
  };
}

void SignInCardModel::handleWrongCode(const std::optional<QString>& reason) {
  // With 1 attempt left this gives 0, which locks the cells; the lower bound keeps the count from
  // going negative.
  const int left = std::max(attemptsRemaining_ - 1, 0);
  setAttempts(left);
  showError(signin::wrongCodeMessage(reason, left), true);
  // Clearing the cells this way leaves the error phase alone, so the message stays until the next
  // edit.
  clearDigits();
  setFocusedIndex(0);
}

void SignInCardModel::clearErrorForEditing() {
  if (phase_ == Phase::error) setPhase(Phase::code);
}

void SignInCardModel::handleCellInput(const QString& newText, int index) {
  if (index < 0 || index >= kCodeLength || !cellsEnabled()) return;
  const QStringList digits = signin::numericCharacters(newText);
  // A full code, typically pasted, replaces every cell wherever it was entered, and surplus digits
  // are cut off. Fewer digits are placed from the given cell onwards.
  if (digits.size() >= kCodeLength) {
    applyFullCode(digits.mid(0, kCodeLength));
  } else if (digits.size() >= 2) {
    fillDigits(digits, index);
  } else if (digits.size() == 1) {
    setDigit(index, digits.front());
    clearErrorForEditing();
    // A digit in the last cell may complete the code; in an earlier cell it only moves the focus
    // on.
    if (index == kCodeLength - 1) {
      verifyIfComplete();
    } else {
      setFocusedIndex(index + 1);
    }
  } else {
    // Input without a digit empties the cell, so a letter typed over a 7 removes the 7.
    setDigit(index, QString());
  }
}

void SignInCardModel::applyFullCode(const QStringList& digits) {
  // Written directly rather than through setDigit, so one signal covers the whole code.
  for (int i = 0; i < kCodeLength; ++i) codeDigits_[static_cast<std::size_t>(i)] = digits[i];
  Q_EMIT codeDigitsChanged();
  clearErrorForEditing();
  setFocusedIndex(kCodeLength - 1);
  verifyIfComplete();
}

void SignInCardModel::fillDigits(const QStringList& digits, int from) {
  int last = from;
  // Digits past the last cell are dropped. With six cells, 1, 2, 3 entered at index 4 fill cells 4
  // and 5, the 3 is lost, and the focus is held at 5.
  for (int k = 0; k < digits.size() && from + k < kCodeLength; ++k) {
    last = from + k;
    codeDigits_[static_cast<std::size_t>(last)] = digits[k];
  }
  Q_EMIT codeDigitsChanged();
  clearErrorForEditing();
  setFocusedIndex(std::min(last + 1, kCodeLength - 1));
  verifyIfComplete();
}

void SignInCardModel::deleteBackward(int index) {
  if (index < 0 || index >= kCodeLength || !cellsEnabled()) return;
  // A filled cell is emptied and keeps the focus. On an empty one the deletion moves back: at
  // index 3, cell 2 is cleared and focused. Index 0 has no cell before it, so it is just cleared.
  if (!codeDigits_[static_cast<std::size_t>(index)].isEmpty() || index == 0) {
    setDigit(index, QString());
  } else {
    setDigit(index - 1, QString());
    setFocusedIndex(index - 1);
  }
  clearErrorForEditing();
}

void SignInCardModel::focusPrevious(int index) {
  // The first cell has no predecessor, so index 0 leaves the focus where it is.
  if (index >= 1 && index < kCodeLength) setFocusedIndex(index - 1);
}

void SignInCardModel::focusNext(int index) {
  // Stops at the last cell instead of passing setFocusedIndex a value that would remove the focus.
  if (index >= 0 && index <= kCodeLength - 2) setFocusedIndex(index + 1);
}

void SignInCardModel::verifyIfComplete() {
  // No code is sent without an attempt left, however the cells were filled.
  if (attemptsRemaining_ <= 0) return;
  for (const auto& digit : codeDigits_) {
    // One empty cell is enough to wait; gaps can occur because cells may be filled in any order.
    if (digit.isEmpty()) return;
  }
  QString code;
  for (const auto& digit : codeDigits_) code += digit;
  verify(code);
}

}  // namespace kelvara
