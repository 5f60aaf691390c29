// The cached account state over the real desktop keyring: what is stored, what is read back,
// when observers hear of a change and when the item is rewritten.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/PersistedSnapshot.h"
#include "app/Account/tests/AccountTestSupport.h"

namespace kelvara {
namespace {

using platform::keychain::InMemoryKeychain;
using platform::keychain::Keychain;
using platform::keychain::SecretServiceKeychain;
using platform::keychain::KeychainError;
using testing::secretToolLookup;
using testing::waitUntil;

constexpr const char* kEmail = "reader@example.com";
constexpr double kReference = PersistedSnapshot::kReferenceDateUnixSeconds;

// A clock that moves one second per reading, starting at the reference date + 1000 s.
struct SteppingClock {
  // The count sits behind a shared pointer, so states built from one fixture clock continue the
  // same time line instead of starting over.
  std::shared_ptr<double> now = std::make_shared<double>(kReference + 1000);
  EntitlementState::Clock clock() const {
    // The step comes before the return, so the first reading is the reference date + 1001 s. The
    // closure owns a share of the count and outlives a temporary SteppingClock.
    return [now = now] { return *now += 1; };
  }
};

// Reads through a separate program, so the tests see what really reached the keyring and not what
// the state or its keychain object believes.
std::optional<std::string> storedItem() {
  return secretToolLookup("com.kelvaraworks.entitlement", "entitlement_snapshot");
}

class EntitlementKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp here and leaves keychain null, which is why TearDown tests it.
    KELVARA_REQUIRE_KEYRING();
    keychain = SecretServiceKeychain::shared();
    // The item outlives a process, so a leftover from an interrupted run would otherwise be loaded
    // as this test's starting state.
    keychain->remove(EntitlementState::itemKey());
  }
  void TearDown() override {
    if (keychain) keychain->remove(EntitlementState::itemKey());
  }

  std::unique_ptr<EntitlementState> makeLoaded() {
    auto state = std::make_unique<EntitlementState>(keychain, clock.clock());
    // The load finishes on the event loop. EXPECT is used because the ASSERT macros cannot return
    // from a function that yields a value.
    EXPECT_TRUE(waitUntil([&] { return state->isLoaded(); }));
    return state;
  }
  void store(const std::string& json) {
    // Writes past any EntitlementState, so a live one does not learn of the new document. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(keychain->save(EntitlementState::itemKey(), json), std::nullopt);
  }
  // Runs the queued keyring work and delivers its results.
  static void settle(EntitlementState& state) {
    ASSERT_TRUE(state.waitForKeyring(std::chrono::seconds(10)));
    QCoreApplication::processEvents();
  }
  static PersistedSnapshot storedSnapshot() {
    const auto text = storedItem();
    EXPECT_TRUE(text.has_value()) << "no item in the keyring";
    // A missing item has already been recorded as a failure; "{}" then lacks the required keys, so
    // decode throws and ends the test.
    return PersistedSnapshot::decode(text.value_or("{}"));
  }

  std::shared_ptr<Keychain> keychain;
  SteppingClock clock;
};

TEST(PersistedSnapshotFormat, WritesTheDocumentOtherWritersProduce) {
  // Times are stored relative to the reference date: Unix time 0 becomes 0 - 978307200. An absent
  // address leaves its key out instead of writing null.
  EXPECT_EQ(PersistedSnapshot{}.encode(), R"({"balance":0,"cachedAt":-978307200})");
  EXPECT_EQ((PersistedSnapshot{42, kReference + 1.5, std::string(kEmail)}).encode(),
            R"({"balance":42,"cachedAt":1.5,"email":"reader@example.com"})");
  // The round trip must return the identical double although the reference date is subtracted on
  // writing and added again on reading. A negative balance has to survive as well.
  const PersistedSnapshot fractional{-3, 1767225600.123456, std::nullopt};
  EXPECT_EQ(PersistedSnapshot::decode(fractional.encode()), fractional);
}

TEST(PersistedSnapshotFormat, ReadsStrictlyAndNeverQuotesTheText) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<PersistedSnapshot> expected;  // absent: refused
  };
  // The accepted rows also pin the conversion of time: 10 becomes the reference date + 10, and
  // -978307200 becomes 0. A missing address is fine, but one of the wrong type refuses the whole
  // document.
  const std::vector<Case> cases{
      {"all keys", R"({"balance":7,"cachedAt":10,"email":"reader@example.com"})", PersistedSnapshot{7, kReference + 10, kEmail}},
      {"no e-mail", R"({"balance":7,"cachedAt":-978307200})", PersistedSnapshot{7, 0, std::nullopt}},
      {"time written with a fraction", R"({"balance":0,"cachedAt":-978307200.0})", PersistedSnapshot{}},
      {"extra keys ignored", R"({"cachedAt":0,"balance":1,"plan":"pro"})", PersistedSnapshot{1, kReference, std::nullopt}},
      {"no time", R"({"balance":7,"email":"reader@example.com"})", std::nullopt},
      {"no balance", R"({"cachedAt":0})", std::nullopt},
      {"balance as text", R"({"balance":"7","cachedAt":0})", std::nullopt},
      {"fractional balance", R"({"balance":7.5,"cachedAt":0})", std::nullopt},
      {"e-mail not text", R"({"balance":7,"cachedAt":0,"email":5})", std::nullopt},
      {"not an object", R"([7,0])", std::nullopt},
      {"not JSON", R"({"balance":7,"email":"reader@example.com")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(PersistedSnapshot::decode(c.json), *c.expected);
    } else {
      try {
        PersistedSnapshot::decode(c.json);
        ADD_FAILURE() << "decoded";
      } catch (const platform::JsonError& e) {
        // Parser messages tend to quote their input, and this one may end up in the log. The "no
        // time" and "not JSON" rows carry an address, so they are the ones that would expose a
        // quote.
        EXPECT_EQ(std::string(e.what()).find("reader@"), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(EntitlementKeyring, StartsFromTheDefaultsSilentlyWhenNothingIsStored) {
  // The capture has to exist before the state does, or messages from the load would be missed.
  platform::LogCapture log;
  auto state = makeLoaded();
  EXPECT_EQ(state->balance(), 0);
  EXPECT_EQ(state->cachedAt(), 0.0);
  EXPECT_FALSE(state->email().has_value());
  // A missing item is the normal first start, so it must not be reported as a load failure.
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(EntitlementKeyring, StartsFromTheStoredDocument) {
  store(R"({"balance":120,"cachedAt":50.25,"email":"reader@example.com"})");
  auto state = makeLoaded();
  EXPECT_EQ(state->balance(), 120);
  EXPECT_EQ(state->cachedAt(), kReference + 50.25);
  EXPECT_EQ(state->email(), QString(kEmail));
  // The stored 50.25 s count from midnight UTC on 1 January 2001, which gives 00:00:50.250.
  EXPECT_EQ(state->cachedAtDateTime().toString(Qt::ISODateWithMs), "2001-01-01T00:00:50.250Z");
}

TEST_F(EntitlementKeyring, ABadDocumentIsLoggedWithoutItsContentAndGivesTheDefaults) {
  // Only cachedAt is missing. The readable balance and address must still not be taken over: a
  // document counts as a whole or not at all.
  store(R"({"balance":120,"email":"reader@example.com"})");
  platform::LogCapture log;
  auto state = makeLoaded();
  EXPECT_EQ(state->balance(), 0);
  EXPECT_FALSE(state->email().has_value());
  // The message names the key at fault, which is enough to diagnose the document without showing
  // its values.
  ASSERT_TRUE(log.contains("EntitlementState: Keychain blob decode failed: cachedAt: missing required key"));
  EXPECT_FALSE(log.anywhere("reader@"));
  // The bad item stays until a save replaces it.
  EXPECT_TRUE(storedItem().has_value());
  state->updateBalance(3);
  settle(*state);
  // The address from the refused document is gone for good: the save writes the state in memory,
  // which never held it.
  EXPECT_EQ(storedSnapshot(), (PersistedSnapshot{3, state->cachedAt(), std::nullopt}));
}

TEST_F(EntitlementKeyring, AnUnchangedBalanceStillMovesTheTimeAndRewritesTheItem) {
  store(R"({"balance":120,"cachedAt":0,"email":"reader@example.com"})");
  auto state = makeLoaded();
  QSignalSpy balance(state.get(), &EntitlementState::balanceChanged);
  QSignalSpy cachedAt(state.get(), &EntitlementState::cachedAtChanged);
  QSignalSpy email(state.get(), &EntitlementState::emailChanged);

  // The first report repeats the known balance and the second carries none. Both confirm the
  // cached value, so only its time moves.
  for (const std::optional<std::int64_t> report : {std::optional<std::int64_t>(120), std::optional<std::int64_t>()}) {
    const double before = state->cachedAt();
    state->updateBalance(report);
    settle(*state);
    // Strictly greater is a fair demand because the clock advances with each reading.
    EXPECT_GT(state->cachedAt(), before);
    EXPECT_EQ(storedSnapshot(), (PersistedSnapshot{120, state->cachedAt(), std::string(kEmail)}));
  }
  EXPECT_EQ(balance.count(), 0);
  // One change of time for each of the two reports, while balance and address observers hear
  // nothing.
  EXPECT_EQ(cachedAt.count(), 2);
  EXPECT_EQ(email.count(), 0);

  state->updateBalance(95);
  EXPECT_EQ(balance.count(), 1);
  // The snapshot changes the balance from 95 to 40 and brings no address, so the known one must
  // stay in memory and in the item.
  state->applySnapshot(AccountSnapshot{40});
  settle(*state);
  EXPECT_EQ(balance.count(), 2);
  EXPECT_EQ(email.count(), 0);
  EXPECT_EQ(storedSnapshot(), (PersistedSnapshot{40, state->cachedAt(), std::string(kEmail)}));
}

TEST_F(EntitlementKeyring, OnlyADifferentAddressNotifiesAndSaves) {
  auto state = makeLoaded();
  QSignalSpy email(state.get(), &EntitlementState::emailChanged);
  state->setEmail(QString(kEmail));
  settle(*state);
  EXPECT_EQ(email.count(), 1);
  EXPECT_EQ(storedSnapshot().email, kEmail);

  // An item changed behind the state's back shows whether the same address saves again.
  store(R"({"balance":9,"cachedAt":0,"email":"reader@example.com"})");
  state->setEmail(QString(kEmail));
  settle(*state);
  EXPECT_EQ(email.count(), 1);
  // The 9 would have been overwritten with the state's own 0 if setting the same address had
  // saved.
  EXPECT_EQ(storedSnapshot().balance, 9);

  state->setEmail(QString("other@example.com"));
  state->setEmail(std::nullopt);
  settle(*state);
  // One notice for the first address, one for the other address and one for clearing it: 1 + 1 +
  // 1.
  EXPECT_EQ(email.count(), 3);
  // The save writes the whole state from memory, so the 9 stored from outside is replaced by 0.
  // The time is still 0 because changing the address does not stamp it.
  EXPECT_EQ(storedSnapshot(), (PersistedSnapshot{0, 0, std::nullopt}));
}

TEST_F(EntitlementKeyring, ResetLeavesNoItemAndANewInstanceStartsFromTheDefaults) {
  store(R"({"balance":120,"cachedAt":0,"email":"reader@example.com"})");
  auto state = makeLoaded();
  QSignalSpy balance(state.get(), &EntitlementState::balanceChanged);
  QSignalSpy email(state.get(), &EntitlementState::emailChanged);
  state->resetEntitlement();
  settle(*state);
  EXPECT_EQ(balance.count(), 1);
  EXPECT_EQ(email.count(), 1);
  // Reset also takes the time back to 0 instead of stamping the moment of the reset.
  EXPECT_EQ(state->cachedAt(), 0.0);
  EXPECT_FALSE(storedItem().has_value());

  state->resetEntitlement();  // already at the defaults: nobody hears of it
  settle(*state);
  EXPECT_EQ(balance.count(), 1);
  EXPECT_EQ(email.count(), 1);

  // Only a fresh instance proves the removal, as it has nothing but the keyring to start from.
  auto again = makeLoaded();
  EXPECT_EQ(again->balance(), 0);
  EXPECT_FALSE(again->hasEmail());
}

TEST_F(EntitlementKeyring, ChangesMadeBeforeTheStoredStateArrivesAreKeptAndSaved) {
  store(R"({"balance":120,"cachedAt":0,"email":"reader@example.com"})");
  EntitlementState state(keychain, clock.clock());
  ASSERT_FALSE(state.isLoaded());  // the read's answer needs the event loop
  // The change falls between construction and the arrival of the stored document, so the late
  // answer could overwrite it.
  state.updateBalance(7);
  EXPECT_TRUE(waitUntil([&] { return state.isLoaded(); }));
  settle(state);
  EXPECT_EQ(state.balance(), 7);
  // The merge goes field by field: the balance was changed and stays 7, while the untouched
  // address comes from the stored document.
  EXPECT_EQ(state.email(), QString(kEmail));
  // The merged result has to be written back too, otherwise the next start would lose one of the
  // two halves.
  EXPECT_EQ(storedSnapshot(), (PersistedSnapshot{7, state.cachedAt(), std::string(kEmail)}));

  // A sign-out right after launch wins over the stored state.
  EntitlementState signedOut(keychain, clock.clock());
  // At this moment the new state still holds its defaults, so the reset changes no value. It must
  // nevertheless count as a change, or the stored account would come back after the sign-out.
  signedOut.resetEntitlement();
  EXPECT_TRUE(waitUntil([&] { return signedOut.isLoaded(); }));
  settle(signedOut);
  EXPECT_FALSE(signedOut.hasEmail());
  EXPECT_EQ(signedOut.balance(), 0);
  EXPECT_FALSE(storedItem().has_value());
}

TEST_F(EntitlementKeyring, ASaveRightBeforeQuittingReachesTheKeyring) {
  {
    auto state = makeLoaded();
    state->setEmail(QString(kEmail));
    // Two saves may be pending when the scope ends. The destructor has to let them finish, with
    // the later one deciding the content.
    state->updateBalance(64);
  }  // destroyed at once, as at the end of a run
  // No settle() ran before the destruction, so what this instance loads can only have been written
  // by the destructor's wait or earlier.
  auto next = makeLoaded();
  EXPECT_EQ(next->balance(), 64);
  EXPECT_EQ(next->email(), QString(kEmail));
}

TEST_F(EntitlementKeyring, TheItemIsWrittenWithTheApplicationsLabelAndAttributes) {
  auto state = makeLoaded();
  state->setEmail(QString(kEmail));
  settle(*state);
  // Searching by the service attribute alone lets the output confirm the account attribute
  // independently.
  const auto search = testing::runProcess({"/usr/bin/secret-tool", "search", "--all", "service", "com.kelvaraworks.entitlement"});
  const std::string shown = search.out + search.err;  // secret-tool prints the attributes on stderr
  EXPECT_NE(shown.find("label = Kelvara account cache"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.account = entitlement_snapshot"), std::string::npos) << shown;
}

// Keyrings that refuse: the in-memory store stands in for a locked or missing Secret Service,
// which a test session cannot switch on and off for the default collection.
TEST(EntitlementRefusingKeyring, FailuresAreLoggedAndTheStateLivesOn) {
  struct Case {
    const char* name;
    std::function<void(InMemoryKeychain&)> arrange;
    const char* loadLog;  // nullptr: the load is silent
    const char* saveLog;
  };
  // Only the missing service is reported on load. A locked keyring stays silent then and is
  // reported on the first save; in the last row the load simply finds no item.
  const std::vector<Case> cases{
      {"no Secret Service", [](InMemoryKeychain& k) { k.setUnavailable(true); },
       "EntitlementState: Keychain load failed: No keyring is available on this computer.",
       "EntitlementState: Keychain save failed: No keyring is available on this computer."},
      {"locked keyring", [](InMemoryKeychain& k) { k.setLocked(true); }, nullptr,
       "EntitlementState: Keychain save failed: The keyring is locked."},
      {"saves refused", [](InMemoryKeychain& k) { k.failSaves(KeychainError::Kind::failed); }, nullptr,
       "EntitlementState: Keychain save failed: The keyring reported an error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto keychain = std::make_shared<InMemoryKeychain>();
    c.arrange(*keychain);
    // Created before the state so that it also catches what the load logs.
    platform::LogCapture log;
    EntitlementState state(keychain, SteppingClock().clock());
    // A failed load must still end as loaded, otherwise the state would wait forever for an
    // answer.
    ASSERT_TRUE(waitUntil([&] { return state.isLoaded(); }));
    if (c.loadLog) {
      EXPECT_TRUE(log.contains(c.loadLog));
    } else {
      EXPECT_TRUE(log.entries().empty());
    }
    // Leaves only messages from the saves for the checks below.
    log.clear();
    state.setEmail(QString(kEmail));
    state.updateBalance(5);
    ASSERT_TRUE(state.waitForKeyring(std::chrono::seconds(5)));
    EXPECT_TRUE(log.contains(c.saveLog));
    // A refused save must not roll back the values in memory; the account stays usable for this
    // run.
    EXPECT_EQ(state.balance(), 5);
    EXPECT_EQ(state.email(), QString(kEmail));
    EXPECT_FALSE(log.anywhere("reader@"));
  }
}

TEST(EntitlementRefusingKeyring, ASaveAfterTheKeyringIsUnlockedKeepsTheStoredAddress) {
  auto keychain = std::make_shared<InMemoryKeychain>();
  keychain->save(EntitlementState::itemKey(), R"({"balance":120,"cachedAt":0,"email":"reader@example.com"})");
  // Locked only after the save, so the document exists but the load cannot see it.
  keychain->setLocked(true);
  EntitlementState state(keychain, SteppingClock().clock());
  ASSERT_TRUE(waitUntil([&] { return state.isLoaded(); }));
  // Loaded and without an address: the state cannot yet know that one is stored.
  EXPECT_FALSE(state.hasEmail());

  keychain->setLocked(false);
  // Writing the state as it stands would erase the stored address. The save therefore has to pick
  // up the stored document first and change only the balance.
  state.updateBalance(80);
  ASSERT_TRUE(state.waitForKeyring(std::chrono::seconds(5)));
  // The recovered address reaches the state through the event loop, so the finished keyring work
  // alone is not enough.
  EXPECT_TRUE(waitUntil([&] { return state.hasEmail(); }));
  EXPECT_EQ(state.email(), QString(kEmail));
  // The item holds 80 from the update and the address from the old document, with the new time
  // instead of the stored 0.
  EXPECT_EQ(PersistedSnapshot::decode(keychain->peek(EntitlementState::itemKey()).value()),
            (PersistedSnapshot{80, state.cachedAt(), std::string(kEmail)}));
}

// A keyring whose reads never answer until the test lets them go (a Secret Service that hangs).
class HangingKeychain final : public Keychain {
 public:
  platform::keychain::ReadResult read(const platform::keychain::ItemKey&) const override {
    std::unique_lock lock(mutex_);
    // The flag covers a read that starts after release(), which returns at once, as well as
    // spurious wake-ups.
    cv_.wait(lock, [&] { return released_; });
    return {std::nullopt, KeychainError(KeychainError::Kind::itemNotFound)};
  }
  platform::keychain::WriteResult save(const platform::keychain::ItemKey&, std::string_view, std::string_view) override {
    // Writes succeed at once, so the read is the only thing that can hold up the destructor.
    return std::nullopt;
  }
  platform::keychain::WriteResult remove(const platform::keychain::ItemKey&) override { return std::nullopt; }
  void release() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so that a reader cannot check the flag, miss the notification and then
      // sleep for good.
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool released_ = false;
};

TEST(EntitlementHangingKeyring, QuittingWaitsAFewSecondsAtMostForAKeyringThatDoesNotAnswer) {
  auto keychain = std::make_shared<HangingKeychain>();
  {
    // Without the bound this scope never ends: the read it would wait for hangs until release().
    EntitlementState state(keychain, SteppingClock().clock());
    // Adds a change that wants saving while the read still hangs, so the destructor has a reason
    // to wait and must give up on it.
    state.updateBalance(5);
  }
  // Must come after the scope: released earlier, the read would end and the bound would go
  // untested. Without it the worker would stay blocked in read().
  keychain->release();  // the abandoned read now ends on its own, with nobody left to tell
}

}  // namespace
}  // namespace kelvara
