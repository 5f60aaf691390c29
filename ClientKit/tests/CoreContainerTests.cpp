// The core object graph over a scratch data folder and a stand-in base URL: launch recovery on a
// real database file, one artifact folder and one language-model client throughout, a keyring
// that does not answer, and the speech-model pre-installation.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ClientKit/CoreContainer.h"
#include "ClientKit/internal/BoundedWait.h"
#include "MLEngine/Cloud/KeychainSessionStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/SecretServiceKeychain.h"
#include "Platform/Log/Log.h"
#include "Platform/Speech/PocketSphinxSpeechService.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "SharedModels/Date.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::keychain::InMemoryKeychain;

// A recogniser whose model installations are scripted per locale: fail, block until released,
// or succeed (the locale is then installed).
class ScriptedInstallService final : public platform::SpeechRecognitionService {
 public:
  // Fill both sets before the service is given to a container: the tests write them without the
  // lock, while an installation may read them on another thread.
  std::set<std::string> failing;
  std::set<std::string> blocking;

  // Accepts every identifier unchanged, so no language is passed over as unsupported and each one
  // reaches its scripted installation.
  std::optional<std::string> supportedLocale(std::string_view id) const override { return std::string(id); }
  std::vector<std::string> installedLocales() const override {
    std::lock_guard lock(mutex_);
    return {installed_.begin(), installed_.end()};
  }
  // The request keeps a reference to this service, so the service must outlive it. Because this
  // method is const, the request sees a const service too, and the state it changes has to be
  // mutable.
  std::unique_ptr<platform::SpeechAssetInstallationRequest> assetInstallationRequest(const std::string& locale) const override {
    return std::make_unique<Request>(*this, locale);
  }
  bool reserve(const std::string&) const override { return true; }
  std::optional<platform::SpeechAudioFormat> bestAvailableAudioFormat(const std::string&) const override { return std::nullopt; }
  void analyze(platform::SpeechAudioFileReader&, const std::string&, const AnalysisCallbacks&) const override {}

  std::vector<std::string> attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }
  // The flag is never lowered again, so an installation that starts after the release passes
  // straight through.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  struct Request final : platform::SpeechAssetInstallationRequest {
    Request(const ScriptedInstallService& s, std::string l) : service(s), locale(std::move(l)) {}
    // The attempt is recorded first, so blocked and failed installations are listed as well. A
    // locale in both sets blocks and then throws, and only one that gets past both checks becomes
    // installed.
    void downloadAndInstall() override {
      std::unique_lock lock(service.mutex_);
      service.attempts_.push_back(locale);
      // Waiting gives up the mutex, so `attempts()` still answers while an installation is
      // blocked. Recording an attempt notifies nobody, which is why the quitting test polls for
      // it.
      if (service.blocking.contains(locale)) service.cv_.wait(lock, [&] { return service.released_; });
      if (service.failing.contains(locale)) throw platform::SpeechRecognitionError("no model package for " + locale);
      service.installed_.insert(locale);
    }
    const ScriptedInstallService& service;
    std::string locale;
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable std::set<std::string> installed_;
  mutable std::vector<std::string> attempts_;
  bool released_ = false;
};

// A keyring whose every call waits until the test lets it go: a Secret Service that does not
// answer.
class UnansweringKeychain final : public platform::keychain::Keychain {
 public:
  platform::keychain::ReadResult read(const platform::keychain::ItemKey&) const override {
    wait();
    // Once released, the keyring looks empty: reads find no item, saves fail as unavailable and
    // removals succeed. A check that finishes late therefore cannot turn up a token.
    return {std::nullopt, platform::keychain::KeychainError(platform::keychain::KeychainError::Kind::itemNotFound)};
  }
  platform::keychain::WriteResult save(const platform::keychain::ItemKey&, std::string_view, std::string_view) override {
    wait();
    return platform::keychain::KeychainError(platform::keychain::KeychainError::Kind::serviceUnavailable);
  }
  platform::keychain::WriteResult remove(const platform::keychain::ItemKey&) override {
    wait();
    return std::nullopt;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  // Has no time limit and looks at no cancellation, so `release()` is the only way out. A test
  // that lets a thread in here must call it before it ends.
  void wait() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return released_; });
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool released_ = false;
};

class CoreContainerTest : public ::testing::Test {
 protected:
  // Declared first because the next member's initialiser reads it. Both environment variables are
  // set while the fixture is constructed, before a test body builds a container or opens the
  // database.
  fs::path dataHome = testing::makeTempDir("core-data");
  testing::ScopedEnv xdgData{"XDG_DATA_HOME", dataHome.string()};
  testing::ScopedEnv baseURL{"KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:9/"};

  // A default argument is evaluated anew at each call, so every registration made without a
  // keychain gets its own empty in-memory one. Such tests neither touch the desktop keyring nor
  // see each other's tokens.
  static std::shared_ptr<DeviceRegistration> registration(std::shared_ptr<platform::keychain::Keychain> keychain =
                                                              std::make_shared<InMemoryKeychain>()) {
    return std::make_shared<DeviceRegistration>(
        DeviceIDStore(testing::makeTempDir("device") / "device.json"),
        KeychainSessionStore{"com.kelvaraworks.session", "com.kelvaraworks.device", "device_token", false, std::move(keychain)});
  }
  // The container without launch side work, unless a test asks for it.
  static CoreContainer::Options quiet(std::shared_ptr<DeviceRegistration> reg = registration()) {
    // Job recovery keeps its default setting here; only the speech-model installation is switched
    // off. That leaves the log free of its lines, which the tests that count entries depend on.
    CoreContainer::Options o;
    o.preinstallSpeechModels = false;
    o.deviceRegistration = std::move(reg);
    return o;
  }
  static SpeechTranscriberASR transcriberOver(std::shared_ptr<const platform::SpeechRecognitionService> service) {
    return SpeechTranscriberASR(std::move(service));
  }
};

// Keeps the order of the log, so callers can check the count and then read entries by position.
std::vector<platform::LogEntry> linesOf(const platform::LogCapture& log, const std::string& category) {
  std::vector<platform::LogEntry> out;
  for (auto& e : log.entries()) {
    if (e.category == category) out.push_back(e);
  }
  return out;
}

// MARK: launch recovery

TEST_F(CoreContainerTest, LaunchRecoveryPausesWhatAPreviousProcessLeftUnfinishedAndLogsTheCountOnce) {
  // A fixed time in the past makes a touched row easy to tell from an untouched one: rows that
  // recovery must leave alone have to carry exactly this text afterwards.
  const std::string oldTime = "2024-03-01T10:00:00Z";
  std::map<std::string, std::string> jobOfStatus;
  {
    // A library left behind by an earlier process, in the real database file.
    auto queue = DatabaseManager::openDatabase();
    LibraryVideo video;
    video.id = VideoID::random();
    video.title = "left behind";
    video.resolution = VideoResolution{1920, 1080};
    queue->write([&](platform::Database& db) {
      LibraryVideoRecord::make(video, Date::now()).insert(db);
      // Seven jobs for one video, one per status. Running, pausing and pending must come back as
      // paused; the other four must stay as they are. Those three are the number expected in the
      // log line.
      for (const char* status : {"running", "pausing", "pending", "paused", "completed", "failed", "degraded"}) {
        const std::string id = JobID::random().uuidString();
        PipelineJobRecord{id, video.id.uuidString(), "discover", status, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, oldTime, oldTime}
            .insert(db);
        jobOfStatus[status] = id;
      }
    });
  }
  // Shows that the database was created under the scratch folder, so the container below opens the
  // same file and not the user's own library.
  ASSERT_TRUE(fs::exists(dataHome / "Kelvara" / "db" / "kelvara.sqlite"));

  platform::LogCapture log;
  // Taken before the container is built, as a lower bound for the new timestamps. The comparison
  // below is between strings, so it depends on the database's time format sorting in time order.
  const std::string before = Date::now().databaseText();
  CoreContainer core(quiet());

  // Before any screen could read them, through the container's own store.
  for (const auto& [status, id] : jobOfStatus) {
    SCOPED_TRACE(status);
    // Reads through the container's own database right after construction, with no waiting, so
    // recovery has to be finished when the constructor returns.
    const auto row = core.database()->read([&](platform::Database& db) { return PipelineJobRecord::fetchOne(db, id); });
    ASSERT_TRUE(row);
    const bool stranded = status == "running" || status == "pausing" || status == "pending";
    EXPECT_EQ(row->status, stranded ? "paused" : status);
    // Recovery may change the status and the time but not the pass the job was in.
    EXPECT_EQ(row->currentPass, "discover");
    if (stranded) {
      EXPECT_GE(row->updatedAt, before);
      EXPECT_TRUE(Date::fromDatabaseText(row->updatedAt).has_value()) << row->updatedAt;
    } else {
      EXPECT_EQ(row->updatedAt, oldTime);
    }
  }
  const auto lines = linesOf(log, "AppContainer");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].subsystem, "com.kelvaraworks");
  EXPECT_EQ(lines[0].level, platform::LogLevel::info);
  EXPECT_EQ(lines[0].message, "Recovered 3 interrupted jobs \u2192 paused");
  // Counts across all categories, unlike the check above, so a second report of the same recovery
  // from another layer would be caught.
  size_t recoveredLines = 0;
  for (const auto& e : log.entries()) recoveredLines += e.message.find("Recovered") != std::string::npos ? 1 : 0;
  EXPECT_EQ(recoveredLines, 1u) << "one line, not one per layer";

  // The resumable job is now the one the orchestrator accepts: nothing pending blocks the video.
  log.clear();
  // A second container over the same file finds the three jobs already paused. Recovery must not
  // count them again, so a repeated launch adds no line.
  CoreContainer again(quiet());
  EXPECT_TRUE(linesOf(log, "AppContainer").empty()) << "nothing to recover logs nothing";
}

TEST_F(CoreContainerTest, RecoveryIsOnlyForTheRunningCopy) {
  {
    auto queue = DatabaseManager::openDatabase();
    LibraryVideo video;
    video.id = VideoID::random();
    video.title = "busy elsewhere";
    queue->write([&](platform::Database& db) {
      LibraryVideoRecord::make(video, Date::now()).insert(db);
      PipelineJobRecord{JobID::random().uuidString(), video.id.uuidString(), "ingest", "running", std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, "2024-03-01T10:00:00Z", "2024-03-01T10:00:00Z"}
          .insert(db);
    });
  }
  auto options = quiet();
  options.recoverInterruptedJobs = false;
  CoreContainer tool(std::move(options));
  // With recovery switched off, the job must still be running after construction. Pausing it here
  // would interfere with work that another process may be doing.
  EXPECT_EQ(tool.jobStore()->runningJobs().size(), 1u);
}

TEST_F(CoreContainerTest, ADatabaseThatCannotBeOpenedIsThrownAndNothingIsBuilt) {
  // A file where the database folder belongs.
  fs::create_directories(dataHome / "Kelvara");
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the container tries to use that path as a folder.
  std::ofstream(dataHome / "Kelvara" / "db") << "not a folder";
  platform::LogCapture log;
  EXPECT_ANY_THROW(CoreContainer{quiet()});
  // The missing folder shows that construction stopped before any artifact storage was set up.
  EXPECT_FALSE(fs::exists(dataHome / "Kelvara" / "artifacts"));
}

// MARK: one graph

TEST_F(CoreContainerTest, OneArtifactFolderAndOneLanguageModelClientThroughout) {
  // Kept by the test so that the container can be checked for holding this very object and not an
  // equal one.
  const auto reg = registration();
  CoreContainer core(quiet(reg));

  const fs::path expected = dataHome / "Kelvara" / "artifacts";
  EXPECT_EQ(core.artifactStore()->baseDirectory(), expected);
  EXPECT_EQ(core.pipelineOrchestrator()->artifactStore().baseDirectory(), expected);
  EXPECT_EQ(core.analysisServices().artifactStore.baseDirectory(), expected);
  EXPECT_EQ(core.finishingServices().artifactStore.baseDirectory(), expected);

  // The client behind the ML engine (what the orchestrator asks) is the container's one client,
  // over the one base URL and registration the account client uses too.
  ASSERT_TRUE(core.llmService());
  // The client is known to be non-null by now, so equal pointers mean one shared object, not two
  // nulls or two clients with the same settings.
  EXPECT_EQ(core.mlEngine()->llmService().get(), core.llmService().get());
  EXPECT_EQ(core.analysisServices().mlEngine->llmService().get(), core.llmService().get());
  EXPECT_EQ(core.finishingServices().llmService.get(), core.llmService().get());
  EXPECT_EQ(core.llmService()->baseURL(), "http://127.0.0.1:9/");
  EXPECT_EQ(core.cloudServiceBaseURL(), "http://127.0.0.1:9/");
  EXPECT_EQ(core.deviceRegistration(), reg);
  EXPECT_EQ(core.analysisServices().database, core.database());
  EXPECT_EQ(core.analysisServices().videoEngine, core.videoEngine());
  EXPECT_TRUE(core.renderer());
  EXPECT_TRUE(core.batchOrchestrator());
}

// MARK: stored session

TEST_F(CoreContainerTest, AKeyringThatDoesNotAnswerReadsAsSignedOut) {
  auto keychain = std::make_shared<UnansweringKeychain>();
  auto options = quiet(registration(keychain));
  // Keeps the test short: the keyring stays silent until the release below, so the check has to
  // give up by itself.
  options.sessionCheckLimit = std::chrono::milliseconds(200);
  {
    // The container is both asked and destroyed while the keyring is still blocked, so neither the
    // question nor the destructor may wait for an answer.
    CoreContainer core(std::move(options));
    EXPECT_FALSE(core.hasStoredSession());
  }
  // Comes after the container is gone; releasing earlier would let the keyring answer and hide a
  // wait. Without it the blocked thread would never finish.
  keychain->release();  // the abandoned check ends on its own
}

TEST_F(CoreContainerTest, ATokenOnlyUnderTheLegacyServiceMovesAndReadsAsSignedIn) {
  // The desktop keyring of the test session, under services of this test's own.
  const std::string service = "com.kelvaraworks.test.core." + JobID::random().uuidString();
  auto keyring = std::make_shared<platform::keychain::SecretServiceKeychain>();
  const KeychainSessionStore store{service, service + ".legacy", "device_token", false, keyring};
  ASSERT_EQ(keyring->save({service + ".legacy", "device_token"}, "legacy-token"), std::nullopt)
      << "needs the test session's keyring (scripts/with-test-session)";

  auto options = quiet(std::make_shared<DeviceRegistration>(DeviceIDStore(testing::makeTempDir("device") / "device.json"), store));
  CoreContainer core(std::move(options));
  EXPECT_TRUE(core.hasStoredSession());
  // The token must now be under the current service, and the next check wants it gone from the
  // legacy one: it is moved, not copied.
  EXPECT_EQ(store.loadToken(service), "legacy-token");
  EXPECT_EQ(keyring->read({service + ".legacy", "device_token"}).errorKind(),
            platform::keychain::KeychainError::Kind::itemNotFound);
  // This keyring is the real one and keeps its items after the process ends, so the test removes
  // what it stored.
  store.deleteToken(service);

  // Nothing stored: signed out.
  CoreContainer empty(quiet());
  EXPECT_FALSE(empty.hasStoredSession());
}

// MARK: speech-model pre-installation

TEST_F(CoreContainerTest, AFailedEnglishModelStillLetsTheChineseOneInstall) {
  auto service = std::make_shared<ScriptedInstallService>();
  service->failing = {"en_US"};
  auto options = quiet();
  options.preinstallSpeechModels = true;
  options.speechTranscriber = transcriberOver(service);
  platform::LogCapture log;
  CoreContainer core(std::move(options));
  // The installation runs beside the constructor, so the attempts, the installed locales and the
  // log are complete only after this wait.
  core.waitForSpeechModelPreinstall();

  // The order counts: English is tried first and throws, and Chinese must still get its turn.
  EXPECT_EQ(service->attempts(), (std::vector<std::string>{"en_US", "zh_CN"}));
  EXPECT_EQ(service->installedLocales(), (std::vector<std::string>{"zh_CN"}));
  const auto lines = linesOf(log, "AppContainer");
  // A single line is expected, so the Chinese model that did install must leave no entry in this
  // category.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::error);
  EXPECT_EQ(lines[0].message, "Speech model preinstall failed for english: no model package for en_US");
}

// The real recogniser over the system's models (English from pocketsphinx-en-us, no Chinese one):
// a language this machine has no model for, and can get none for, is no error at every start.
TEST_F(CoreContainerTest, ALanguageWithoutAModelHereIsNoErrorAtStart) {
  auto service = std::make_shared<platform::PocketSphinxSpeechService>(platform::SpeechModelRegistry::systemDefault());
  // The two preconditions are treated differently: a missing English model skips the test, while a
  // Chinese model that is present fails it, since the message expected below could then not
  // appear.
  if (!service->supportedLocale("en_US")) GTEST_SKIP() << "needs pocketsphinx-en-us";
  ASSERT_FALSE(service->supportedLocale("zh_CN")) << "this test needs a machine without a Chinese model";
  auto options = quiet();
  options.preinstallSpeechModels = true;
  options.speechTranscriber = transcriberOver(service);
  platform::LogCapture log;
  CoreContainer core(std::move(options));
  core.waitForSpeechModelPreinstall();

  const auto lines = linesOf(log, "AppContainer");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::info);
  EXPECT_EQ(lines[0].message, "No speech model for chinese on this machine; not preinstalled");
}

TEST_F(CoreContainerTest, QuittingDoesNotWaitForAnInstallationThatNeverEnds) {
  auto service = std::make_shared<ScriptedInstallService>();
  service->blocking = {"en_US"};
  auto options = quiet();
  options.preinstallSpeechModels = true;
  options.speechTranscriber = transcriberOver(service);
  // Well below the time the installation takes, which is unlimited until the release, so the
  // destructor can only return by giving up on it.
  options.shutdownLimit = std::chrono::milliseconds(100);
  {
    CoreContainer core(std::move(options));
    // Quit only once the installation is under way (and blocked), not before it began.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Bounded at 30 seconds. If the installation never starts, the loop ends anyway and the
    // assertion after it reports the empty list.
    while (service->attempts().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(service->attempts(), (std::vector<std::string>{"en_US"}));
  }  // returns although the installation still blocks
  // Released only after the container's destructor has returned, which proves that quitting did
  // not depend on the installation ending.
  service->release();
  // Cancelled before its second step: Chinese is never attempted.
  detail::abandonedTasks().waitForAll();
  // Once released, en_US installs without error, so an uncancelled task would go on to zh_CN.
  // Checking after the abandoned tasks have ended makes the missing second attempt final and not
  // just early.
  EXPECT_EQ(service->attempts(), (std::vector<std::string>{"en_US"}));
}

// MARK: shutdown

TEST_F(CoreContainerTest, QuittingDoesNotWaitForARunThatDoesNotStop) {
  auto options = quiet();
  options.shutdownLimit = std::chrono::milliseconds(100);
  // Held by pointer so that the test can destroy it at a chosen moment, while the run is known to
  // be stuck.
  auto core = std::make_unique<CoreContainer>(std::move(options));
  LibraryVideo video;
  video.id = VideoID::random();
  video.title = "in progress";
  video.resolution = VideoResolution{1920, 1080};
  core->database()->write([&](platform::Database& db) { LibraryVideoRecord::make(video, Date::now()).insert(db); });

  // The run's first event holds its thread in a call that no cancellation reaches.
  struct Gate {
    // `entered` tells the test that the run has reached the observer, and `released` lets the run
    // go on. The observer shares ownership, because the run may still be using the gate after the
    // container is gone.
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
  };
  auto gate = std::make_shared<Gate>();
  core->pipelineOrchestrator()->setEventObserver([gate](const PipelineProgress&) {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->cv.notify_all();
    // Waiting gives up the mutex, which lets the test see `entered` and later set `released`. The
    // flag stays set, so further events pass without stopping.
    gate->cv.wait(lock, [&] { return gate->released; });
  });
  auto stream = core->pipelineOrchestrator()->process(video, ProcessingOptions{}, RenderOptions{});
  {
    std::unique_lock lock(gate->mutex);
    // Without this wait the container could be destroyed before the run had begun, and the test
    // would pass without having shown anything.
    ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->entered; }));
  }

  core.reset();  // returns although the run cannot stop yet

  {
    // Opened only after the destructor has returned; any earlier, and a shutdown that waits for
    // the run would go unnoticed.
    std::lock_guard lock(gate->mutex);
    gate->released = true;
  }
  gate->cv.notify_all();
  // Lets the abandoned run finish before the test returns, so it is not still working while the
  // fixture is taken down.
  detail::abandonedTasks().waitForAll();
}

}  // namespace
}  // namespace kelvara
