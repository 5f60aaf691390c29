/*
 * Checks the keychain contract against both stores, then the error texts, the in-memory switches
 * and the behaviour special to the Secret Service. The contract tests are parameterised: a
 * StoreCase supplies the store, and the fixture makes a fresh key and removes it afterwards. Tests
 * that need a real keyring skip themselves when isUsable() says no. The case without any service
 * runs in a child process, because it needs a different environment; the parent starts this same
 * binary with a filter and judges its exit status and output.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Keychain/tests/KeyringTestSupport.h"
#include "Platform/Log/Log.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

// Declared here because POSIX leaves the declaration of environ to the program.
extern char** environ;

using namespace kelvara::platform;
using namespace kelvara::platform::keychain;
using Kind = KeychainError::Kind;

namespace {

// A service name no other test process (or real application) uses.
std::string uniqueService(const std::string& what) {
  // The process id separates test processes running at the same time, and the counter separates
  // calls within one. In process 4242 the first call with "contract" ends in ".contract.4242.0".
  static int counter = 0;
  return "com.kelvaraworks.test." + what + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// Another keyring client (libsecret-tools) looking at the same store.
kelvara::testing::ProcessResult secretTool(std::vector<std::string> args) {
  // The program path goes in front, so callers pass only the subcommand and its arguments.
  args.insert(args.begin(), "/usr/bin/secret-tool");
  return kelvara::testing::runProcess(args);
}

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in, which
// must be the test or SetUp() itself. It expands to an if without braces, so an else placed after
// it would bind to that if.
#define SKIP_WITHOUT_SECRET_SERVICE()                                                              \
  if (!SecretServiceKeychain::isUsable())                                                         \
  GTEST_SKIP() << "no Secret Service with an unlocked default keyring on the session bus; run "   \
                  "under scripts/with-test-session (./dev test does)"

// ---- The contract, for both implementations ---------------------------------------------------

struct StoreCase {
  std::string name;
  // A factory, run in each SetUp(): the in-memory case gets a new empty store for each test, while
  // the Secret Service case gets the shared instance.
  std::function<std::shared_ptr<Keychain>()> make;
  bool real;
};

class KeychainContract : public ::testing::TestWithParam<StoreCase> {
 protected:
  void SetUp() override {
    if (GetParam().real) {
      SKIP_WITHOUT_SECRET_SERVICE();
    }
    store = GetParam().make();
    key = {uniqueService("contract"), "device_token"};
  }
  void TearDown() override {
    // GoogleTest runs TearDown() even when SetUp() skipped, and then store is still null. Only key
    // is cleaned up here, so a test that saves under another key has to remove that one itself.
    if (store) store->remove(key);
  }
  std::shared_ptr<Keychain> store;
  ItemKey key;
};

// The secret is 9 bytes long. Without the explicit length of 5, the first literal would end at its
// NUL and lose two bytes.
TEST_P(KeychainContract, SavedBytesReadBackExactly) {
  // Binary bytes, an embedded NUL and non-ASCII text survive unchanged.
  const std::string secret = std::string("a.b\0c", 5) + "\xC3\xA9\xFF\x01";
  ASSERT_EQ(store->save(key, secret), std::nullopt);
  const auto result = store->read(key);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.secret, secret);
}

TEST_P(KeychainContract, MissingItemReadsAsNotFound) {
  const auto result = store->read(key);
  EXPECT_EQ(result.errorKind(), Kind::itemNotFound);
  EXPECT_FALSE(result.secret.has_value());
}

TEST_P(KeychainContract, SaveReplacesAndRemoveDeletes) {
  ASSERT_EQ(store->save(key, "first"), std::nullopt);
  ASSERT_EQ(store->save(key, "second"), std::nullopt);
  EXPECT_EQ(store->read(key).secret, "second");
  EXPECT_EQ(store->remove(key), std::nullopt);
  EXPECT_EQ(store->read(key).errorKind(), Kind::itemNotFound);
  // Removing what is not there is no error.
  EXPECT_EQ(store->remove(key), std::nullopt);
}

TEST_P(KeychainContract, ServiceAndAccountBothSelectTheItem) {
  // The other service name starts with the first one, so a store that matched by prefix would fail
  // here too.
  const ItemKey otherService{key.service + ".legacy", key.account};
  const ItemKey otherAccount{key.service, "other_account"};
  ASSERT_EQ(store->save(key, "main"), std::nullopt);
  ASSERT_EQ(store->save(otherService, "legacy"), std::nullopt);
  EXPECT_EQ(store->read(otherAccount).errorKind(), Kind::itemNotFound);
  EXPECT_EQ(store->read(otherService).secret, "legacy");
  EXPECT_EQ(store->remove(otherService), std::nullopt);
  // The two items share an account, so this shows that remove() matched the service as well.
  EXPECT_EQ(store->read(key).secret, "main");
}

// The last argument names each case after its store, so a failure shows which one broke, as in
// MissingItemReadsAsNotFound/InMemory.
INSTANTIATE_TEST_SUITE_P(Stores, KeychainContract,
                         ::testing::Values(StoreCase{"InMemory", [] { return std::make_shared<InMemoryKeychain>(); }, false},
                                           StoreCase{"SecretService", [] { return defaultKeychain(); }, true}),
                         [](const auto& info) { return info.param.name; });

// ---- The errors --------------------------------------------------------------------------------

TEST(KeychainError, EachKindSaysWhatHappenedInWordsWithoutCodes) {
  // Listed by hand, so a new kind has to be added here to be covered.
  const std::vector<Kind> kinds{Kind::itemNotFound, Kind::locked,         Kind::serviceUnavailable,
                                Kind::denied,       Kind::unexpectedData, Kind::failed};
  std::set<std::string> texts;
  for (const Kind kind : kinds) {
    const KeychainError error(kind);
    SCOPED_TRACE(std::string(toRaw(kind)));
    const std::string text = error.localizedDescription();
    EXPECT_EQ(text, error.what());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
    texts.insert(text);
  }
  // The set drops duplicates: if two kinds shared a sentence, it would hold 5 texts against 6
  // kinds.
  EXPECT_EQ(texts.size(), kinds.size()) << "every kind reads differently";
}

// ---- The in-memory store's switches ----------------------------------------------------------

TEST(InMemoryKeychain, SwitchesBehaveLikeALockedOrMissingKeyring) {
  InMemoryKeychain store;
  const ItemKey key{"s", "a"};
  ASSERT_EQ(store.save(key, "token"), std::nullopt);

  store.setLocked(true);
  EXPECT_EQ(store.read(key).errorKind(), Kind::locked);
  // A missing item is not reported as locked, even while the switch is on.
  EXPECT_EQ(store.read({"s", "missing"}).errorKind(), Kind::itemNotFound);
  EXPECT_EQ(kindOf(store.save(key, "new")), Kind::locked);
  store.setLocked(false);
  // The old secret also proves that the save refused above changed nothing.
  EXPECT_EQ(store.read(key).secret, "token");

  store.setUnavailable(true);
  EXPECT_EQ(store.read(key).errorKind(), Kind::serviceUnavailable);
  EXPECT_EQ(kindOf(store.remove(key)), Kind::serviceUnavailable);
  store.setUnavailable(false);

  store.failSaves(Kind::failed);
  EXPECT_EQ(kindOf(store.save(key, "new")), Kind::failed);
  // Still "token" after both the remove refused as unavailable and the save that was made to fail.
  EXPECT_EQ(store.peek(key), "token");
  store.failSaves(std::nullopt);
  EXPECT_EQ(store.save(key, "new"), std::nullopt);
  EXPECT_EQ(store.itemCount(), 1u);
}

// ---- The real Secret Service -------------------------------------------------------------------

TEST(SecretServiceKeychain, ItemIsVisibleToOtherKeyringClientsByServiceAndAccount) {
  SKIP_WITHOUT_SECRET_SERVICE();
  auto store = defaultKeychain();
  const ItemKey key{uniqueService("visible"), "device_token"};
  ASSERT_EQ(store->save(key, "tok-123"), std::nullopt);
  // The same key a second time, so the checks below can tell a replace from an added duplicate.
  ASSERT_EQ(store->save(key, "tok-456"), std::nullopt);

  const auto lookup = secretTool({"lookup", "service", key.service, "account", key.account});
  EXPECT_EQ(lookup.exitCode, 0);
  EXPECT_EQ(lookup.out, "tok-456");
  // A replace leaves one item, not two.
  const auto search = secretTool({"search", "--all", "service", key.service, "account", key.account});
  std::size_t items = 0;
  // The newline in the pattern limits matches to lines that begin with "secret = ". After a hit,
  // ++at moves one character on, since find() would otherwise return the same position forever.
  for (std::size_t at = 0; (at = search.out.find("\nsecret = ", at)) != std::string::npos; ++at) ++items;
  EXPECT_EQ(items, 1u) << search.out;

  ASSERT_EQ(store->remove(key), std::nullopt);
  EXPECT_NE(secretTool({"lookup", "service", key.service, "account", key.account}).exitCode, 0);
}

TEST(SecretServiceKeychain, LockedKeyringReadsAsLockedUntilUnlocked) {
  SKIP_WITHOUT_SECRET_SERVICE();
  auto store = defaultKeychain();
  const ItemKey key{uniqueService("locked"), "device_token"};
  kelvara::testing::ScratchCollection collection;
  // Added through the collection, because save() writes only to the default keyring.
  collection.addItem(key.service, key.account, "locked-token");
  collection.lock();
  ASSERT_TRUE(collection.isLocked());

  // Has to exist before the read whose log entries are checked below.
  LogCapture capture;
  const auto locked = store->read(key);
  EXPECT_EQ(locked.errorKind(), Kind::locked);
  EXPECT_FALSE(locked.secret.has_value());
  // Reading neither unlocked the collection nor wrote anything above debug level.
  EXPECT_TRUE(collection.isLocked());
  for (const auto& entry : capture.entries()) EXPECT_EQ(entry.level, LogLevel::debug) << entry.message;
  EXPECT_FALSE(capture.anywhere(key.service));

  collection.unlock();
  // The same item now reads normally, so the earlier failure came from the lock and not from the
  // item.
  const auto unlocked = store->read(key);
  EXPECT_EQ(unlocked.error, std::nullopt);
  EXPECT_EQ(unlocked.secret, "locked-token");
}

// Runs this test binary again with the session bus pointed at nothing, and reports the child's
// status. The child part is the test below, which only runs when asked to.
TEST(SecretServiceKeychain, WithoutAnyServiceNothingIsStoredAnywhere) {
  // On Linux this link points to the running executable, so the child is the same binary wherever
  // it was built.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto home = kelvara::testing::makeTempDir("no-service");
  const std::string outPath = (home / "out.txt").string();
  // The child's environment: this one without any display, with a bus address that leads nowhere.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The old entries are dropped, not just followed by new ones, because a lookup in an
    // environment with duplicates usually finds the first. Matching is from the start of the
    // entry, so "DISPLAY=" does not cover WAYLAND_DISPLAY.
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string());
  env.push_back("KELVARA_KEYCHAIN_NO_SERVICE_CHILD=1");
  // Filled only after the last push_back to env, because a growing vector can move its strings and
  // leave these pointers dangling. The null pointer marks the end of the array.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=SecretServiceKeychainChild.*";
  std::vector<char*> argv{const_cast<char*>(self.c_str()), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open above: stderr becomes a copy of whatever stdout is at that moment, so in
  // the other order it would keep the parent's stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting for the child first means its output is complete when the file is read.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  std::ifstream out(outPath);
  const std::string text((std::istreambuf_iterator<char>(out)), {});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  // Exit status 0 is not enough, because a skipped test also exits with 0. A skip would report 0
  // passed tests and fail here.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST(SecretServiceKeychainChild, NoServiceMeansServiceUnavailableAndNoFile) {
  // In an ordinary run a keyring may be reachable and the expectations below would not hold, so
  // only the parent's variable turns this test on.
  if (std::getenv("KELVARA_KEYCHAIN_NO_SERVICE_CHILD") == nullptr) GTEST_SKIP() << "runs as a child of the test above";
  SecretServiceKeychain store;
  const ItemKey key{"com.kelvaraworks.test.none", "device_token"};
  const std::string secret = "secret-that-must-not-land-on-disk";
  EXPECT_FALSE(SecretServiceKeychain::isUsable());
  EXPECT_EQ(kindOf(store.save(key, secret)), Kind::serviceUnavailable);
  EXPECT_EQ(store.read(key).errorKind(), Kind::serviceUnavailable);
  EXPECT_EQ(kindOf(store.remove(key)), Kind::serviceUnavailable);

  // No plaintext fallback: nothing under the scratch HOME, data, config or temporary folders
  // holds the secret.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kelvara::testing::scratchRoot())) {
    // Directories and other special entries have no content to search.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Read whole and in binary, so the search covers every byte, also in files that are not text.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
  }
}

}  // namespace
