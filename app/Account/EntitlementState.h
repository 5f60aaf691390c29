#pragma once
// The cached account state: the credit balance, the account's e-mail address and when the
// balance was last confirmed, kept in one keyring item so the last known values show at once
// after a relaunch. The container owns one instance for the whole run; screens observe it.
//
// Observation: each property notifies only when its value really changes (balances by value,
// times by equality, e-mails by text, absent equal to absent). Setting a different e-mail also
// saves the state; balance and time are saved by the operations that change them.
//
// Keyring: one item under itemKey() (fixed, so every installed copy finds its cache), holding
// PersistedSnapshot's JSON. All keyring calls run on one serial
// worker queue in the order they were asked for, never on the GUI thread. The stored state is
// read once at construction; until that read has come back (isLoaded), changes apply in memory
// at once and their save waits for it, and the stored values fill only the fields that were not
// set meanwhile. A read that a locked keyring refused is tried again before the next save, so
// a save after an unlock does not drop the stored e-mail.
//
// Failures never throw and are never shown: they are logged at error level under
// "com.kelvaraworks" / "EntitlementState" with the keyring error or the decoding problem, never
// with the stored text or the address.
//
// Threads: create and use on the GUI thread only. The destructor waits (a few seconds at most)
// for queued saves to reach the keyring.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "MLEngine/Account/AccountSnapshot.h"
#include "Platform/Keychain/Keychain.h"
#include "app/Account/PersistedSnapshot.h"
#include "app/Foundation/BackgroundWork.h"

namespace kelvara {

class EntitlementState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The cached account state is owned by the application container")
  Q_PROPERTY(qint64 balance READ balance NOTIFY balanceChanged)
  /// When the balance was last confirmed (UTC).
  Q_PROPERTY(QDateTime cachedAt READ cachedAtDateTime NOTIFY cachedAtChanged)
  /// The e-mail address, "" when absent (hasEmail tells the two apart).
  Q_PROPERTY(QString email READ emailText NOTIFY emailChanged)
  Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY emailChanged)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loadedChanged)

 public:
  /// Unix seconds, now.
  using Clock = std::function<double()>;

  static const platform::keychain::ItemKey& itemKey();

  /// The application's state over the desktop keyring.
  explicit EntitlementState(QObject* parent = nullptr);
  /// The same over the given keyring and clock (tests).
  EntitlementState(std::shared_ptr<platform::keychain::Keychain> keychain, Clock clock, QObject* parent = nullptr);
  ~EntitlementState() override;

  std::int64_t balance() const { return balance_; }
  /// Unix seconds; 0 (1970-01-01 00:00:00 UTC) by default.
  double cachedAt() const { return cachedAt_; }
  QDateTime cachedAtDateTime() const;
  const std::optional<QString>& email() const { return email_; }
  QString emailText() const { return email_.value_or(QString()); }
  bool hasEmail() const { return email_.has_value(); }
  bool isLoaded() const { return loaded_; }

  /// Plain setters, notifying on a change only; nothing is saved (the caller persists).
  void setBalance(std::int64_t balance);
  void setCachedAt(double unixSeconds);
  /// Stores the address; saves when it differs from the current one.
  void setEmail(std::optional<QString> email);

  /// A balance the server reported (absent: only the time moves): sets it when given, sets the
  /// time to now, saves.
  void updateBalance(std::optional<std::int64_t> balance);
  /// The account's balance from a snapshot, the time to now, then saves. The e-mail stays.
  void applySnapshot(const AccountSnapshot& snapshot);
  /// Back to the defaults (balance 0, the 1970 time, no e-mail); the keyring item is deleted.
  Q_INVOKABLE void resetEntitlement();
  /// Saves the current balance, time and e-mail.
  Q_INVOKABLE void persist();

  /// Blocks until the keyring work queued so far has run, or the timeout passed; true when it
  /// ran. Results still reach the object through the event loop. For tests and shutdown.
  bool waitForKeyring(std::chrono::milliseconds timeout) const;

 Q_SIGNALS:
  void balanceChanged();
  void cachedAtChanged();
  void emailChanged();
  void loadedChanged();

 private:
  enum class PendingWrite { none, save, remove };

  void startLoad();
  // locked: the read found the item in a locked keyring.
  void loadFinished(bool locked, std::optional<PersistedSnapshot> stored);
  void adoptStoredEmail(const std::string& email);
  void saveSnapshot(PersistedSnapshot snapshot);
  void deleteSnapshot();
  template <class Work, class Deliver>
  void onKeyring(Work work, Deliver deliver);
  void assignBalance(std::int64_t balance);
  void assignCachedAt(double unixSeconds);
  bool assignEmail(std::optional<QString> email);

  std::shared_ptr<platform::keychain::Keychain> keychain_;
  Clock clock_;
  // Keyring reads and writes, one at a time and in order; mutable for waitForKeyring().
  mutable BackgroundWork keyringWork_{BackgroundWork::Order::serial};

  std::int64_t balance_ = 0;
  double cachedAt_ = 0;
  std::optional<QString> email_;

  bool loaded_ = false;
  // Fields set before the stored state arrived; the stored value does not replace them.
  bool balanceSet_ = false;
  bool cachedAtSet_ = false;
  bool emailSet_ = false;
  PendingWrite pending_ = PendingWrite::none;
  // The first read met a locked keyring and the e-mail has not been set since: the next save
  // reads again and keeps a stored address.
  bool rereadBeforeSave_ = false;
};

}  // namespace kelvara
