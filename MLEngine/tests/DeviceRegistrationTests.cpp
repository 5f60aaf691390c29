/*
 * Exercises how a device identifier and a session token outlive a launch, using temporary folders
 * and an in-memory keychain. The first groups feed fixed tokens and file contents to the claim
 * reader and to DeviceIDStore. The fixture then joins both stores: an identifier comes from the
 * file, failing that from the token's claim, failing that from a new UUID, and is written back.
 * Calling launch() again over the same file and keychain plays a restart, since the new object
 * remembers nothing. Many tests also check the log, because staying silent or hiding a secret is
 * part of the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MLEngine/Cloud/DeviceIDStore.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "Platform/Files/Files.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Identifiers.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using platform::LogCapture;
using platform::LogLevel;
using platform::keychain::InMemoryKeychain;
using platform::keychain::ItemKey;
using platform::keychain::KeychainError;

namespace {

// The middle piece of a token, expected to yield kClaim, so the two constants must change
// together. It is 78 characters long, two short of a multiple of four, which is what makes the
// decoder supply padding.
constexpr const char* kClaimPayload = "eyJkZXZpY2VJZCI6IjBmOGZhZDViLWQ5Y2ItNDY5Zi1hMTY1LTcwODY3NzI4OTUwZSIsImFiIjoxfQ";
constexpr const char* kClaim = "0f8fad5b-d9cb-469f-a165-70867728950e";

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Compares the text with its own parsed and re-rendered form, so a UUID in another spelling fails
// even though it parses. The has_value() test comes first because the second parse is
// dereferenced.
bool isUpperCaseUuid(const std::string& text) {
  return Uuid::parse(text).has_value() && Uuid::parse(text)->uuidString() == text;
}

// ---- Token claim ----------------------------------------------------------------------------

struct ClaimCase {
  // Becomes the suffix of the generated test name, so it has to be unique within the list and made
  // of letters and digits.
  const char* name;
  std::string token;
  // The exact spelling expected back, or nullopt when the token must yield no identifier.
  std::optional<std::string> claim;
};

class SessionTokenClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(SessionTokenClaim, ReadsTheDeviceIdOfTheSecondPiece) {
  EXPECT_EQ(deviceIdFromSessionToken(GetParam().token), GetParam().claim);
}

// A std::string rather than a char pointer, so that the cases can join it to literals with +.
const std::string payload = kClaimPayload;
// Empty pieces are dropped before counting: "..h.." + payload + ".." leaves h and the payload, so
// the payload is second, while "h.." leaves h alone and gives nothing. A third piece is not
// required, as the UrlAlphabetAndUpperCaseKept token ends after its second.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SessionTokenClaim,
    ::testing::Values(
        ClaimCase{"PaddingAdded", "h." + payload + ".s", kClaim},
        ClaimCase{"EmptyPiecesDropped", "..h.." + payload + "..", kClaim},
        ClaimCase{"NoPaddingNeeded", "h.eyJkZXZpY2VJZCI6IjBmOGZhZDViLWQ5Y2ItNDY5Zi1hMTY1LTcwODY3NzI4OTUwZSJ9.s", kClaim},
        ClaimCase{"UrlAlphabetAndUpperCaseKept",
                  "h.eyJkZXZpY2VJZCI6IjBGOEZBRDVCLUQ5Q0ItNDY5Ri1BMTY1LTcwODY3NzI4OTUwRSIsIngiOiI_Pj8-In0",
                  "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        ClaimCase{"SinglePiece", payload, std::nullopt},
        ClaimCase{"SecondPieceEmptyAfterDrop", "h..", std::nullopt},
        ClaimCase{"NotBase64", "h.e!J9.s", std::nullopt},
        ClaimCase{"NotJson", "h.bm90IGpzb24.s", std::nullopt},
        ClaimCase{"TopLevelArray", "h.WzEsMl0.s", std::nullopt},
        ClaimCase{"DeviceIdNotString", "h.eyJkZXZpY2VJZCI6NDJ9.s", std::nullopt},
        ClaimCase{"DeviceIdNotUuid", "h.eyJkZXZpY2VJZCI6Im5vdC1hLXV1aWQifQ.s", std::nullopt},
        ClaimCase{"NoDeviceId", "h.eyJzdWIiOiJ4In0.s", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Device identity file --------------------------------------------------------------------

struct FileCase {
  const char* name;
  std::string content;
  // What load() must return; nullopt stands for a file that is treated as if it held no
  // identifier.
  std::optional<std::string> loaded;
};

class DeviceIDStoreLoad : public ::testing::TestWithParam<FileCase> {};

// A refused document must look the same to the caller as an absent one, and must not produce a log
// line either.
TEST_P(DeviceIDStoreLoad, AcceptsOnlyAVersionOneDocumentWithAUuid) {
  const auto file = kelvara::testing::makeTempDir("device") / "device.json";
  writeText(file, GetParam().content);
  // Created before load() runs, since it can only show lines written while it exists.
  LogCapture capture;
  EXPECT_EQ(DeviceIDStore(file).load(), GetParam().loaded);
  EXPECT_TRUE(capture.entries().empty());
}

// The version must be the number 1, so the text "1" is refused just like 2. Unknown members and
// member order do not matter, and a lower-case identifier comes back unchanged. A UUID in braces
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DeviceIDStoreLoad,
    ::testing::Values(
        FileCase{"UpperCase", R"({"schemaVersion":1,"deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})",
                 "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        FileCase{"LowerCaseKeptAsStored", R"({"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e","schemaVersion":1,"x":2})",
                 kClaim},
        FileCase{"SchemaVersionTwo", R"({"schemaVersion":2,"deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", std::nullopt},
        FileCase{"SchemaVersionText", R"({"schemaVersion":"1","deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", std::nullopt},
        FileCase{"MissingVersion", R"({"deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", std::nullopt},
        FileCase{"MissingDeviceId", R"({"schemaVersion":1})", std::nullopt},
        FileCase{"NullDeviceId", R"({"schemaVersion":1,"deviceId":null})", std::nullopt},
        FileCase{"DeviceIdNotUuid", R"({"schemaVersion":1,"deviceId":"0F8FAD5B-D9CB-469F-A165"})", std::nullopt},
        FileCase{"UuidWithBraces", R"({"schemaVersion":1,"deviceId":"{0F8FAD5B-D9CB-469F-A165-70867728950E}"})", std::nullopt},
        FileCase{"NotAnObject", R"(["0F8FAD5B-D9CB-469F-A165-70867728950E"])", std::nullopt},
        FileCase{"Truncated", R"({"schemaVersion":1,"deviceId":"0F8FAD5B-D9CB)", std::nullopt},
        FileCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The test creates neither the Kelvara folder nor the file, so a missing parent has to be as
// harmless as a missing file.
TEST(DeviceIDStore, MissingFileLoadsAsAbsent) {
  EXPECT_EQ(DeviceIDStore(kelvara::testing::makeTempDir("device") / "Kelvara" / "device.json").load(), std::nullopt);
}

// XDG_DATA_HOME must be set before this runs, because a path cannot be built from the null pointer
// that getenv returns for an unset variable.
TEST(DeviceIDStore, DefaultFileIsInApplicationSupport) {
  EXPECT_EQ(DeviceIDStore().fileURL, std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Kelvara" / "device.json");
}

TEST(DeviceIDStore, SaveWritesCompactDocumentCreatingTheFolderAndReplacing) {
  const auto file = kelvara::testing::makeTempDir("device") / "Kelvara" / "device.json";
  const DeviceIDStore store(file);
  ASSERT_TRUE(store.save("0f8fad5b-d9cb-469f-a165-70867728950e"));
  // Compared as raw text, which pins the member order, the absence of spaces and the unchanged
  // lower case. Reordering the members in save() fails here even though load() would still accept
  // the file.
  EXPECT_EQ(platform::files::readFile(file), R"({"schemaVersion":1,"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
  // A stale temporary file of an earlier failed save is simply overwritten.
  writeText(file.string() + ".tmp", "garbage");
  ASSERT_TRUE(store.save("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_EQ(store.load(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
  // The temporary file was planted above, so its absence shows that a successful save leaves
  // nothing behind at that path.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// Bad input is turned away before the disk is touched: no file, no temporary file and no log line.
// The false return value is the caller's one sign of it, unlike a failed write, which is logged.
TEST(DeviceIDStore, SaveIgnoresAnIdentifierThatIsNotAUuid) {
  const auto file = kelvara::testing::makeTempDir("device") / "device.json";
  LogCapture capture;
  EXPECT_FALSE(DeviceIDStore(file).save("not-a-uuid"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  EXPECT_TRUE(capture.entries().empty());
}

TEST(DeviceIDStore, UnwritableLocationsAreLoggedNotThrown) {
  const auto dir = kelvara::testing::makeTempDir("device");
  writeText(dir / "blocker", "a file where the folder should be");
  std::filesystem::create_directories(dir / "taken" / "device.json");  // a folder in the file's place
  // The two paths fail at different steps. Under blocker the parent folder cannot be created
  // because a regular file is in the way; under taken the folder exists but a directory occupies
  // the target name.
  for (const auto& file : {dir / "blocker" / "Kelvara" / "device.json", dir / "taken" / "device.json"}) {
    LogCapture capture;
    EXPECT_FALSE(DeviceIDStore(file).save("0F8FAD5B-D9CB-469F-A165-70867728950E")) << file;
    // Has to be an ASSERT, because the next lines index the first entry. The capture is new in
    // each pass, so exactly one line belongs to this save.
    ASSERT_EQ(capture.entries().size(), 1u) << file;
    EXPECT_EQ(capture.entries()[0].level, LogLevel::error);
    // Checks the prefix alone, as the rest of the message may differ between the two failures.
    EXPECT_TRUE(capture.entries()[0].message.starts_with("DeviceIDStore: save failed with ")) << capture.entries()[0].message;
  }
}

// ---- DeviceRegistration over an in-memory keychain ------------------------------------------------

class DeviceRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Kelvara folder does not exist yet, so the first save of a test also has to create it.
    file = kelvara::testing::makeTempDir("registration") / "Kelvara" / "device.json";
    keychain = std::make_shared<InMemoryKeychain>();
  }
  // Builds a new store on each call, but over the keychain the fixture holds at that moment.
  // Stores made earlier keep their own pointer, so replacing the keychain member affects later
  // calls only.
  KeychainSessionStore sessionStore() const {
    return {"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", true, keychain};
  }
  // Makes an object with no remembered identifier or token. What it knows can therefore come from
  // the file and the keychain alone, which is how the tests tell memory from storage.
  std::unique_ptr<DeviceRegistration> launch() const {
    return std::make_unique<DeviceRegistration>(DeviceIDStore(file), sessionStore());
  }
  // These two keys repeat the service and account strings given in sessionStore(); if they drift
  // apart, the tests look at items the store never touches.
  const ItemKey current{"com.kelvaraworks.session", "device_token"};
  const ItemKey legacy{"com.kelvaraworks.device", "device_token"};
  std::filesystem::path file;
  std::shared_ptr<InMemoryKeychain> keychain;
};

TEST_F(DeviceRegistrationTest, FirstLaunchMakesAndStoresAnUpperCaseUuidOnce) {
  LogCapture capture;
  auto registration = launch();
  const std::string id = registration->deviceId();
  EXPECT_TRUE(isUpperCaseUuid(id)) << id;
  EXPECT_EQ(platform::files::readFile(file), R"({"schemaVersion":1,"deviceId":")" + id + R"("})");
  EXPECT_TRUE(capture.contains("DeviceRegistration: generated device UUID and stored in Application Support"));
  EXPECT_FALSE(capture.anywhere(id));

  // Later calls answer from memory: the file is neither read nor written again.
  std::filesystem::remove(file);
  // Drops the lines of the first call, so that the emptiness check below speaks for the second
  // call alone.
  capture.clear();
  EXPECT_EQ(registration->deviceId(), id);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(capture.entries().empty());

  // The next launch reads the identifier back.
  ASSERT_TRUE(DeviceIDStore(file).save(id));
  // The file was deleted above and has to be written back first. With an empty keychain and no
  // file, this launch would make a different identifier.
  EXPECT_EQ(launch()->deviceId(), id);
}

TEST_F(DeviceRegistrationTest, StoredIdentifierIsUsedAsWrittenWithoutLogging) {
  writeText(file, R"({"schemaVersion":1,"deviceId":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
  // Taken before the launch so that an unneeded rewrite shows up as a newer time, even if the
  // content stayed the same.
  const auto before = std::filesystem::last_write_time(file);
  LogCapture capture;
  EXPECT_EQ(launch()->deviceId(), kClaim);
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
  EXPECT_TRUE(capture.entries().empty());
}

// A version 2 file loads as absent and the keychain is empty, so neither source supplies an
// identifier. A new one is made and overwrites the file, and the old value is lost.
TEST_F(DeviceRegistrationTest, OtherSchemaVersionIsReplacedByAVersionOneFile) {
  writeText(file, R"({"schemaVersion":2,"deviceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
  const std::string id = launch()->deviceId();
  EXPECT_NE(id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(DeviceIDStore(file).load(), id);
}

TEST_F(DeviceRegistrationTest, LostFileIsRestoredFromTheTokensClaimEvenFromTheLegacyItem) {
  for (const auto& where : {current, legacy}) {
    SCOPED_TRACE(where.service);
    // Does nothing in the first pass, where the file does not exist yet. In the second pass it
    // removes the file that the first one restored, which would otherwise answer before the token
    // is consulted.
    std::filesystem::remove(file);
    // A new keychain for each pass, so the token of the first pass cannot satisfy the second.
    keychain = std::make_shared<InMemoryKeychain>();
    const std::string token = "h." + payload + ".sig";
    ASSERT_EQ(keychain->save(where, token), std::nullopt);
    LogCapture capture;
    EXPECT_EQ(launch()->deviceId(), kClaim);
    EXPECT_EQ(DeviceIDStore(file).load(), kClaim);
    // A restored identifier is announced with the same line as a newly made one, so the log does
    // not tell the two apart.
    EXPECT_TRUE(capture.contains("DeviceRegistration: generated device UUID and stored in Application Support"));
    // Reading the claim moved a legacy token to the current service.
    EXPECT_EQ(keychain->peek(current), token);
    EXPECT_EQ(keychain->peek(legacy), std::nullopt);
    EXPECT_FALSE(capture.anywhere(token));
  }
}

// "opaque-token" has no dot and is therefore a single piece. Such a token must not block the
// fallback to a new UUID.
TEST_F(DeviceRegistrationTest, TokenWithoutClaimGivesANewIdentifier) {
  ASSERT_EQ(keychain->save(current, "opaque-token"), std::nullopt);
  const std::string id = launch()->deviceId();
  EXPECT_TRUE(isUpperCaseUuid(id));
}

TEST_F(DeviceRegistrationTest, UnwritableFileStillYieldsAnIdentifierForTheRun) {
  writeText(file.parent_path().parent_path() / "blocker", "x");
  // Puts a regular file where the parent folder should be, so saving the identifier fails on each
  // launch in this test.
  file = file.parent_path().parent_path() / "blocker" / "device.json";
  LogCapture capture;
  auto registration = launch();
  const std::string id = registration->deviceId();
  EXPECT_TRUE(isUpperCaseUuid(id));
  // The identifier is held in memory after the first call; without that, each call would make
  // another one, as nothing reaches the disk.
  EXPECT_EQ(registration->deviceId(), id);
  EXPECT_TRUE(capture.contains("DeviceIDStore: save failed with "));
  EXPECT_TRUE(capture.contains("DeviceRegistration: generated device UUID and stored in Application Support"));
  // Signed out, the next launch cannot know the old identifier and makes another one.
  EXPECT_NE(launch()->deviceId(), id);
}

TEST_F(DeviceRegistrationTest, LegacyTokenMovesToTheSessionService) {
  ASSERT_EQ(keychain->save(legacy, "legacy-token"), std::nullopt);
  auto registration = launch();
  EXPECT_EQ(registration->sessionToken(), "legacy-token");
  EXPECT_EQ(keychain->peek(current), "legacy-token");
  EXPECT_EQ(keychain->peek(legacy), std::nullopt);
  // One item in total shows that the token was moved and not copied.
  EXPECT_EQ(keychain->itemCount(), 1u);
}

// The order inside the move matters: the legacy item may go only once the new one is saved.
// Deleting first would lose the session when the save fails, as it does here.
TEST_F(DeviceRegistrationTest, FailedMoveKeepsTheLegacyTokenForTheNextLaunch) {
  ASSERT_EQ(keychain->save(legacy, "legacy-token"), std::nullopt);
  // Switched on after the test's own save, which would fail too otherwise.
  keychain->failSaves(KeychainError::Kind::failed);
  LogCapture capture;
  EXPECT_EQ(launch()->sessionToken(), "legacy-token");
  EXPECT_TRUE(capture.contains("KeychainSessionStore: save failed: The keyring reported an error."));
  EXPECT_EQ(keychain->peek(legacy), "legacy-token");
  EXPECT_EQ(keychain->peek(current), std::nullopt);
  EXPECT_FALSE(capture.anywhere("legacy-token"));

  // The same holds for the launch-time check; once saving works again the move completes.
  EXPECT_TRUE(DeviceRegistration::hasStoredSession(sessionStore()));
  // hasStoredSession() also attempts the move and answers true although it failed, because the
  // token is still readable under the legacy key.
  EXPECT_EQ(keychain->peek(legacy), "legacy-token");
  keychain->failSaves(std::nullopt);
  EXPECT_TRUE(DeviceRegistration::hasStoredSession(sessionStore()));
  EXPECT_EQ(keychain->peek(current), "legacy-token");
  EXPECT_EQ(keychain->peek(legacy), std::nullopt);
}

// Fills the current service only; the legacy side of the check is covered by the failed-move test
// above.
TEST_F(DeviceRegistrationTest, HasStoredSessionLooksAtBothServices) {
  EXPECT_FALSE(DeviceRegistration::hasStoredSession(sessionStore()));
  ASSERT_EQ(keychain->save(current, "t"), std::nullopt);
  EXPECT_TRUE(DeviceRegistration::hasStoredSession(sessionStore()));
}

TEST_F(DeviceRegistrationTest, StoringTwiceKeepsOneItemWithTheSecondToken) {
  auto registration = launch();
  EXPECT_TRUE(registration->storeSessionToken("first"));
  EXPECT_TRUE(registration->storeSessionToken("second"));
  EXPECT_EQ(keychain->itemCount(), 1u);
  EXPECT_EQ(keychain->peek(current), "second");
  EXPECT_EQ(registration->sessionToken(), "second");
}

TEST_F(DeviceRegistrationTest, ClearRemovesBothItemsAndKeepsTheIdentity) {
  auto registration = launch();
  const std::string id = registration->deviceId();
  {
    LogCapture capture;
    registration->clearSessionToken();  // nothing stored: no error, no log line
    EXPECT_TRUE(capture.entries().empty());
  }
  // Written straight to the keychain, because storeSessionToken() writes to the current service.
  // Both keys are in use before the clear, and a leftover legacy item could bring the old token
  // back.
  ASSERT_EQ(keychain->save(legacy, "old"), std::nullopt);
  registration->storeSessionToken("new");
  registration->clearSessionToken();
  EXPECT_EQ(keychain->itemCount(), 0u);
  EXPECT_EQ(registration->sessionToken(), std::nullopt);
  EXPECT_EQ(registration->deviceId(), id);
  EXPECT_EQ(DeviceIDStore(file).load(), id);
}

// A refusal may arrive after the user has signed in again. The clear therefore compares the
// refused token with the one in use and returns false, leaving everything in place, when they
// differ.
TEST_F(DeviceRegistrationTest, ConditionalClearKeepsATokenThatReplacedTheRefusedOne) {
  auto registration = launch();
  registration->storeSessionToken("first");
  registration->storeSessionToken("second");  // signed in again
  EXPECT_FALSE(registration->clearSessionTokenIfCurrent("first"));
  EXPECT_EQ(registration->sessionToken(), "second");
  // Reads the keychain directly, since sessionToken() could answer from memory and hide a deleted
  // item.
  EXPECT_EQ(keychain->read(current).secret, "second");

  // The refused token is still the stored one, here only under the legacy service of a fresh
  // launch: it goes from both.
  registration->clearSessionToken();
  ASSERT_EQ(keychain->save(legacy, "old"), std::nullopt);
  auto relaunched = launch();
  EXPECT_TRUE(relaunched->clearSessionTokenIfCurrent("old"));
  EXPECT_EQ(keychain->itemCount(), 0u);
  EXPECT_EQ(relaunched->sessionToken(), std::nullopt);
  // The result says whether another token was kept, not whether something was deleted, so an empty
  // store answers true.
  EXPECT_TRUE(relaunched->clearSessionTokenIfCurrent("anything")) << "nothing stored: nothing kept";
}

// A locked keyring is a passing state: it reads as no token, without a log line, and the empty
// answer is not remembered. Caching it would leave the user signed out after unlocking.
TEST_F(DeviceRegistrationTest, LockedKeyringReadsAsSignedOutSilentlyAndIsAskedAgain) {
  ASSERT_EQ(keychain->save(current, "token"), std::nullopt);
  keychain->setLocked(true);
  auto registration = launch();
  LogCapture capture;
  EXPECT_EQ(registration->sessionToken(), std::nullopt);
  EXPECT_FALSE(DeviceRegistration::hasStoredSession(sessionStore()));
  EXPECT_TRUE(capture.entries().empty());
  keychain->setLocked(false);
  EXPECT_EQ(registration->sessionToken(), "token");
}

TEST_F(DeviceRegistrationTest, FoundTokenIsRememberedForTheRun) {
  ASSERT_EQ(keychain->save(current, "token"), std::nullopt);
  auto registration = launch();
  EXPECT_EQ(registration->sessionToken(), "token");
  // Removed behind the registration's back, so the second answer can come only from its memory.
  ASSERT_EQ(keychain->remove(current), std::nullopt);
  EXPECT_EQ(registration->sessionToken(), "token");
}

TEST_F(DeviceRegistrationTest, WithoutAKeyringTheTokenLivesInMemoryOnly) {
  keychain->setUnavailable(true);
  auto registration = launch();
  LogCapture capture;
  // False means the token was not persisted, yet it stays usable for this run. Unlike a locked
  // keyring, a missing one is logged on both save and load.
  EXPECT_FALSE(registration->storeSessionToken("token-in-memory"));
  EXPECT_TRUE(capture.contains("KeychainSessionStore: save failed: No keyring is available on this computer."));
  EXPECT_EQ(registration->sessionToken(), "token-in-memory");
  // A later launch finds nothing, and says why.
  capture.clear();
  EXPECT_EQ(launch()->sessionToken(), std::nullopt);
  EXPECT_TRUE(capture.contains("KeychainSessionStore: load failed: No keyring is available on this computer."));
  EXPECT_FALSE(capture.anywhere("token-in-memory"));
}

TEST_F(DeviceRegistrationTest, TokenBytesThatAreNotTextReadAsAbsentSilently) {
  // In UTF-8 the byte C3 must be followed by a continuation byte, and "(" is not one, so the
  // stored bytes are not valid text.
  ASSERT_EQ(keychain->save(current, "bad\xC3(utf8"), std::nullopt);
  LogCapture capture;
  EXPECT_EQ(sessionStore().loadToken("com.kelvaraworks.session"), std::nullopt);
  EXPECT_TRUE(capture.entries().empty());
}

TEST_F(DeviceRegistrationTest, ConcurrentFirstCallsAgreeAndMigrateOnce) {
  ASSERT_EQ(keychain->save(legacy, "legacy-token"), std::nullopt);
  auto registration = launch();
  LogCapture capture;
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread writes its own element and no lock or
  // reallocation is involved.
  std::vector<std::string> ids(kThreads);
  std::vector<std::optional<std::string>> tokens(kThreads);
  std::vector<std::thread> threads;
  std::latch start(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Start together, so the first calls really overlap.
      start.arrive_and_wait();
      // Half of the threads begin with the identifier and half with the token. Making an
      // identifier looks at the token's claim too, so the two first-call paths compete for the
      // same migration.
      if (i % 2 == 0) {
        ids[i] = registration->deviceId();
        tokens[i] = registration->sessionToken();
      } else {
        tokens[i] = registration->sessionToken();
        ids[i] = registration->deviceId();
      }
    });
  }
  // The vectors may be read only after the joins, which also make the threads' writes visible
  // here.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(ids[i], ids[0]);
    EXPECT_EQ(tokens[i], "legacy-token");
  }
  // One identifier was made, and the legacy token was moved exactly once.
  std::size_t generated = 0;
  for (const auto& e : capture.entries()) generated += e.message.starts_with("DeviceRegistration: generated") ? 1 : 0;
  EXPECT_EQ(generated, 1u);
  EXPECT_EQ(keychain->saveCount(), 2u);  // the test's own save, then the move
  EXPECT_EQ(keychain->peek(current), "legacy-token");
  EXPECT_EQ(keychain->peek(legacy), std::nullopt);
}

TEST(DeviceRegistrationKeychainService, NamedServiceUsesLegacySuffixAndNoDataProtection) {
  // The test reads the configuration alone and requests neither an identifier nor a token.
  DeviceRegistration registration("com.example.svc");
  EXPECT_EQ(registration.sessionStore().service, "com.example.svc");
  EXPECT_EQ(registration.sessionStore().legacyService, "com.example.svc.legacy");
  EXPECT_EQ(registration.sessionStore().account, "device_token");
  EXPECT_FALSE(registration.sessionStore().useDataProtection);
  // The application's own pair is fixed and does not follow the ".legacy" suffix rule: its legacy
  // service has a name of its own.
  const auto app = KeychainSessionStore::application();
  EXPECT_EQ(app.service, "com.kelvaraworks.session");
  EXPECT_EQ(app.legacyService, "com.kelvaraworks.device");
  EXPECT_TRUE(app.useDataProtection);
}

}  // namespace
