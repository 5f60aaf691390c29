/*
 * Holds the balance, its time and the e-mail in memory and mirrors them to one keyring item.
 * Public changes run through the set functions, which mark a field as chosen, then the assign
 * functions, which notify on a real change. Saves and deletes pass through onKeyring to the serial
 * queue, and results return to the GUI thread. Until loadFinished has run, a write is only
 * remembered in pending_ and is carried out there with the merged state.
 */
#include "app/Account/EntitlementState.h"

#include <cmath>
#include <exception>
#include <future>
#include <utility>

#include "Platform/Json/Json.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"

namespace kelvara {

using platform::keychain::Keychain;
using platform::keychain::ReadResult;
using platform::keychain::KeychainError;

namespace {

const platform::Logger& log() {
  static const platform::Logger logger("com.kelvaraworks", "EntitlementState");
  return logger;
}

// What keyring managers show for the item.
constexpr const char* kItemLabel = "Kelvara account cache";

double systemNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The stored snapshot, decoded; absent (logged when it is a failure) otherwise.
std::optional<PersistedSnapshot> decodeRead(const ReadResult& result) {
  if (result.error) {
    const auto kind = result.error->kind();
    // A missing item and a locked keyring are ordinary outcomes and are not logged; startLoad
    // reports the locked case separately.
    if (kind == KeychainError::Kind::itemNotFound || kind == KeychainError::Kind::locked) return std::nullopt;
    log().error("EntitlementState: Keychain load failed: %{public}s", result.error->localizedDescription());
    return std::nullopt;
  }
  if (!result.secret) return std::nullopt;
  try {
    return PersistedSnapshot::decode(*result.secret);
  } catch (const std::exception& e) {
    log().error("EntitlementState: Keychain blob decode failed: %s", std::string(e.what()));
    return std::nullopt;
  }
}

}  // namespace

const platform::keychain::ItemKey& EntitlementState::itemKey() {
  static const platform::keychain::ItemKey key{"com.kelvaraworks.entitlement", "entitlement_snapshot"};
  return key;
}

EntitlementState::EntitlementState(QObject* parent)
    : EntitlementState(platform::keychain::defaultKeychain(), Clock(), parent) {}

// An empty clock is replaced by systemNow; the constructor above relies on this by passing
// Clock().
EntitlementState::EntitlementState(std::shared_ptr<Keychain> keychain, Clock clock, QObject* parent)
    : QObject(parent),
      keychain_(std::move(keychain)),
      clock_(clock ? std::move(clock) : Clock(systemNow)) {
  startLoad();
}

EntitlementState::~EntitlementState() {
  // Saves queued just before quitting should still reach the keyring, but a hung keyring must
  // not hold the application's exit for long: the line of keyring work goes on by itself after
  // this wait (its works hold the keyring, never this object).
  waitForKeyring(std::chrono::seconds(3));
}

// Runs work on the queue and hands its result to deliver. Work must capture what it needs by value
// and not this, because it can outlast the object.
template <class Work, class Deliver>
void EntitlementState::onKeyring(Work work, Deliver deliver) {
  // After the workers have gone (the last moments of quitting) nothing reaches the keyring.
  if (!AppWorkers::current()) {
    log().error("EntitlementState: keyring work dropped while quitting");
    return;
  }
  keyringWork_.run(std::move(work), std::move(deliver));
}

QDateTime EntitlementState::cachedAtDateTime() const {
  // Rounds to whole milliseconds: 12.3456 s gives 12345.6 and so 12346 ms.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(cachedAt_ * 1000.0)), Qt::UTC);
}

bool EntitlementState::waitForKeyring(std::chrono::milliseconds timeout) const {
  if (!AppWorkers::current()) return false;
  // The promise is shared with the queued marker, so the marker can still set it after a timeout
  // has ended this call. As the queue is serial, the marker runs only after the work queued before
  // it.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  keyringWork_.run([done] { done->set_value(); }, [] {});
  return future.wait_for(timeout) == std::future_status::ready;
}

void EntitlementState::startLoad() {
  struct Loaded {
    bool locked = false;
    std::optional<PersistedSnapshot> stored;
  };
  onKeyring(
      [keychain = keychain_] {
        const ReadResult result = keychain->read(itemKey());
        // decodeRead gives the same absent result for a locked keyring as for a missing item, so
        // the lock is recorded beside it.
        return Loaded{result.errorKind() == KeychainError::Kind::locked, decodeRead(result)};
      },
      [this](Loaded loaded) { loadFinished(loaded.locked, std::move(loaded.stored)); });
}

void EntitlementState::loadFinished(bool locked, std::optional<PersistedSnapshot> stored) {
  // Uses the assign functions, not the setters: stored values must not count as chosen, and
  // setEmail would save what was just read.
  if (stored) {
    if (!balanceSet_) assignBalance(stored->balance);
    if (!cachedAtSet_) assignCachedAt(stored->cachedAt);
    if (!emailSet_) {
      assignEmail(stored->email ? std::optional<QString>(QString::fromStdString(*stored->email)) : std::nullopt);
    }
  }
  rereadBeforeSave_ = locked && !emailSet_;
  // Must be set before the pending write below, or saveSnapshot and deleteSnapshot would only
  // postpone it again.
  loaded_ = true;
  Q_EMIT loadedChanged();
  const PendingWrite pending = std::exchange(pending_, PendingWrite::none);
  // Saves the merged state. If the balance was set to 40 during the load and the item held an
  // address, 40 is written together with that address.
  if (pending == PendingWrite::save) persist();
  if (pending == PendingWrite::remove) deleteSnapshot();
}

void EntitlementState::adoptStoredEmail(const std::string& email) {
  rereadBeforeSave_ = false;
  // The address was written back with the save that found it; set only while nobody chose one.
  if (emailSet_ || email_) return;
  // Through assignEmail, so that no second save is queued and emailSet_ stays false.
  assignEmail(QString::fromStdString(email));
}

void EntitlementState::saveSnapshot(PersistedSnapshot snapshot) {
  if (!loaded_) {
    // The snapshot itself is dropped, since loadFinished builds a new one. The latest request
    // wins: a remove after a save leaves only the remove.
    pending_ = PendingWrite::save;
    return;
  }
  // An address in the snapshot or a deliberate setEmail outranks the stored one, so the extra read
  // is needed only when neither exists.
  const bool reread = rereadBeforeSave_ && !emailSet_ && !snapshot.email;
  // What the re-read before the save found: none when it did not run or met a locked keyring.
  using Reread = std::optional<std::optional<std::string>>;
  onKeyring(
      [keychain = keychain_, snapshot = std::move(snapshot), reread]() mutable -> Reread {
        Reread found;
        if (reread) {
          const ReadResult result = keychain->read(itemKey());
          if (result.secret) {
            try {
              const auto stored = PersistedSnapshot::decode(*result.secret);
              snapshot.email = stored.email;
            } catch (const std::exception&) {
              // A bad item is replaced by this save; the load already reported such items.
            }
          }
          if (result.errorKind() != KeychainError::Kind::locked) found = snapshot.email;
        }
        std::string json;
        try {
          json = snapshot.encode();
        } catch (const std::exception& e) {
          log().error("EntitlementState: encode for Keychain failed: %s", std::string(e.what()));
          // Leaves before the remove below, so a snapshot that cannot be encoded does not cost the
          // stored item.
          return found;
        }
        keychain->remove(itemKey());
        if (const auto error = keychain->save(itemKey(), json, kItemLabel)) {
          log().error("EntitlementState: Keychain save failed: %{public}s", error->localizedDescription());
        }
        return found;
      },
      [this](Reread found) {
        // Nothing was learned about the stored address, so the flag keeps its value for a later
        // save.
        if (!found) return;
        if (*found) {
          adoptStoredEmail(**found);
        } else {
          rereadBeforeSave_ = false;
        }
      });
}

void EntitlementState::deleteSnapshot() {
  if (!loaded_) {
    pending_ = PendingWrite::remove;
    return;
  }
  onKeyring([keychain = keychain_] { keychain->remove(itemKey()); }, [] {});
}

void EntitlementState::assignBalance(std::int64_t balance) {
  if (balance == balance_) return;
  balance_ = balance;
  Q_EMIT balanceChanged();
}

void EntitlementState::assignCachedAt(double unixSeconds) {
  if (unixSeconds == cachedAt_) return;
  cachedAt_ = unixSeconds;
  Q_EMIT cachedAtChanged();
}

// Tells setEmail whether anything changed, which decides whether it saves.
bool EntitlementState::assignEmail(std::optional<QString> email) {
  if (email == email_) return false;
  email_ = std::move(email);
  Q_EMIT emailChanged();
  return true;
}

void EntitlementState::setBalance(std::int64_t balance) {
  // Marked even when the value stays the same: setBalance(0) during the load keeps a stored 500
  // from replacing the 0.
  balanceSet_ = true;
  assignBalance(balance);
}

void EntitlementState::setCachedAt(double unixSeconds) {
  cachedAtSet_ = true;
  assignCachedAt(unixSeconds);
}

void EntitlementState::setEmail(std::optional<QString> email) {
  // Both flags are settled before persist, because saveSnapshot reads them to decide about the
  // extra read.
  emailSet_ = true;
  rereadBeforeSave_ = false;
  if (assignEmail(std::move(email))) persist();
}

void EntitlementState::persist() {
  PersistedSnapshot snapshot;
  snapshot.balance = balance_;
  snapshot.cachedAt = cachedAt_;
  if (email_) snapshot.email = email_->toStdString();
  saveSnapshot(std::move(snapshot));
}

void EntitlementState::updateBalance(std::optional<std::int64_t> balance) {
  // An absent balance leaves balanceSet_ alone, so a load still under way can fill in the stored
  // balance.
  if (balance) setBalance(*balance);
  setCachedAt(clock_());
  persist();
}

void EntitlementState::applySnapshot(const AccountSnapshot& snapshot) {
  setBalance(snapshot.balance);
  setCachedAt(clock_());
  persist();
}

void EntitlementState::resetEntitlement() {
  setBalance(0);
  setCachedAt(0);
  setEmail(std::nullopt);
  // Must come last. setEmail may have asked for a save; on the serial queue the delete then runs
  // after it, and before the load it replaces the pending save.
  deleteSnapshot();
}

}  // namespace kelvara
