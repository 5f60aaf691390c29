// The import page's controller over a real library and real media: the options it hands to the
// router, the Analyze gate, and the spoken-language probe (real audio extraction, real
// PocketSphinx) with what a user's pick, a newer video and a file without sound do to it.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Log/Log.h"
#include "app/Library/ImportDetailController.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/VideoFacts.h"
#include "app/Library/tests/LibraryServices.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

class ImportDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    library.setServices(libraryServices(lib));
    controller.setServices(libraryServices(lib));
    controller.setLibraryViewModel(&library);
  }

  // The fixture imported through the library as the app does; its row as the page gets it, with
  // `stored` as its spoken language.
  std::optional<LibraryVideo> imported(const std::string& fixture, std::optional<ContentLanguage> stored) {
    // The test imports a copy in its scratch folder, so the shared fixture stays untouched. A
    // missing fixture returns nothing, which REQUIRE_VIDEO turns into a skip.
    const fs::path source = fixturesDir() / fixture;
    if (!fs::exists(source)) return std::nullopt;
    const fs::path copy = lib.folder / "in" / fixture;
    fs::create_directories(copy.parent_path());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    bool done = false;
    library.importVideos({copy}, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    for (LibraryVideo v : library.projects()) {
      // Rows are matched by the resolved path: were the scratch folder reached through a symbolic
      // link, the plain path of the copy could differ from the stored one.
      if (v.filePath != fs::weakly_canonical(copy).string()) continue;
      // The loop variable is a copy, so the language is set on the returned video only and the
      // library's own row keeps what it had.
      v.contentLanguage = stored;
      return v;
    }
    ADD_FAILURE() << "not imported: " << fixture;
    return std::nullopt;
  }

  // Call this only after detection was seen to start: before that, isDetectingLanguage() is false
  // as well and the wait would end at once. The limit is wide because the extraction and
  // recognition are real.
  bool probeEnded() {
    return waitUntil([&] { return !controller.isDetectingLanguage(); }, 120000);
  }

  // Declared first and so destroyed last: the controller and the view model are gone before the
  // library they work on.
  ScratchLibrary lib;
  LibraryViewModel library;
  ImportDetailController controller;
};

// This has to be a macro, since GTEST_SKIP returns from the function it stands in; inside a
// helper, the test body would run on with an empty optional.
#define REQUIRE_VIDEO(var, fixture, stored)     \
  const auto var = imported(fixture, stored);   \
  if (!var) GTEST_SKIP() << "fixture missing: " << fixture

TEST_F(ImportDetail, TheHandOffCarriesTheNineValuesAndTheCaptionsSwitch) {
  const LibraryVideo v = lib.addVideo("Keynote");
  controller.setVideo(v);
  struct Case {
    const char* name;
    std::function<void(ImportDetailController&)> set;
    QVariantMap expected;
  };
  // The language is taken from the fixture's controller, which was given the same video, so the
  // table does not depend on which one is preselected.
  const QVariantMap defaults{
      {"captionStyle", "boldWord"},        {"taglineCardStyle", "titleCardWhite"}, {"coldOpenEnabled", true},
      {"watermarkText", ""},               {"captionFontScale", 1.0},             {"clipCount", 10},
      {"maxClipDurationSeconds", 90},      {"language", controller.selectedLanguageText()},
      {"captionsEnabled", true},           {"taglineFontScale", 1.0}};
  // Lays a case's changes over the defaults. Each case names only what differs, yet the whole map
  // is compared, so a setter that also altered another value would be noticed.
  auto with = [&](QVariantMap changes) {
    QVariantMap m = defaults;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) m[it.key()] = it.value();
    return m;
  };
  const Case cases[] = {
      {"defaults", [](auto&) {}, defaults},
      {"tagline card off: no card whatever the style",
       [](auto& c) { c.setTaglineCardEnabled(false); }, with({{"taglineCardStyle", "none"}})},
      {"everything changed",
       [](auto& c) {
         c.setSelectedCaptionStyle(CaptionStylePreset::phraseBlock);
         c.setCaptionFontScale(1.2);
         // Reaches the router under another name, as coldOpenEnabled.
         c.setHookEnabled(false);
         c.setCaptionsEnabled(false);
         c.setClipCount(5);
         c.setMaxClipDurationSeconds(45);
         c.pickLanguage(ContentLanguage::korean);
       },
       with({{"captionStyle", "phraseBlock"},
             {"captionFontScale", 1.2},
             {"coldOpenEnabled", false},
             {"captionsEnabled", false},
             {"clipCount", 5},
             {"maxClipDurationSeconds", 45},
             {"language", "korean"}})},
  };
  for (const Case& c : cases) {
    // A new page for each case, so that no option set by one carries over into the next.
    ImportDetailController page;
    page.setVideo(v);
    c.set(page);
    QSignalSpy handed(&page, &ImportDetailController::startProcessingRequested);
    // Signed in and with credits, analyze() hands over at once; signed out it would open the gate
    // instead.
    page.setSignedIn(true);
    page.setBalance(3);
    page.analyze();
    ASSERT_EQ(handed.size(), 1) << c.name;
    EXPECT_EQ(handed.front().front().toMap(), c.expected) << c.name;
  }
}

TEST_F(ImportDetail, AnalyzeSignsInFirstAndTheVerifiedSignInStartsWithTheOptionsOfThatMoment) {
  controller.setVideo(lib.addVideo("Keynote"));
  QSignalSpy handed(&controller, &ImportDetailController::startProcessingRequested);

  // Signed in without credits, or blocked by another run: Analyze cannot start.
  controller.setSignedIn(true);
  EXPECT_FALSE(controller.analyzeEnabled());
  EXPECT_EQ(controller.analyzeHelp(), QStringLiteral("Top up credits in Settings"));
  controller.setBlockedBy(QStringLiteral("Other talk"));
  // Credits are still missing at this point, so both reasons hold: the other run is the one to be
  // named.
  EXPECT_EQ(controller.analyzeHelp(), QStringLiteral("Another video is being analyzed — wait for it to finish"));
  // Called although Analyze is disabled, to show that the controller itself refuses and does not
  // rely on the button.
  controller.analyze();
  EXPECT_EQ(handed.size(), 0);

  // Signed out with a balance of 0: the gate, then the run once the code is verified.
  controller.setBlockedBy(QString());
  controller.setSignedIn(false);
  // Missing credits do not disable Analyze while signed out, because pressing it opens the gate
  // and does not yet start a run.
  EXPECT_TRUE(controller.analyzeEnabled());
  controller.analyze();
  EXPECT_TRUE(controller.showAnalyzeGate());
  EXPECT_EQ(handed.size(), 0);
  // Changed while the gate is open: the hand-off must carry this 3, not the count from when
  // Analyze was pressed.
  controller.setClipCount(3);
  controller.handleSignInVerified();
  EXPECT_FALSE(controller.showAnalyzeGate());
  ASSERT_EQ(handed.size(), 1);
  EXPECT_EQ(handed.front().front().toMap().value("clipCount").toInt(), 3);

  // A sheet closed without signing in starts nothing; a late verification neither.
  controller.analyze();
  controller.cancelAnalyzeGate();
  controller.handleSignInVerified();
  // Still the one hand-off from before: a verification starts a run only while the gate is waiting
  // for it.
  EXPECT_EQ(handed.size(), 1);
}

TEST_F(ImportDetail, DiscardClearsTheSelectionAndCancelOnlyAsksTheRouter) {
  const LibraryVideo v = lib.addVideo("Keynote");
  controller.setVideo(v);
  library.setSelectedProject(v.id);
  QSignalSpy cancelled(&controller, &ImportDetailController::cancelRequested);
  controller.setHasCancel(true);
  // One method serves both buttons. With a cancel at hand it emits cancelRequested and leaves the
  // selection alone; without one it clears the selection and emits nothing, so the count below
  // stays at 1.
  controller.cancelOrDiscard();
  EXPECT_EQ(cancelled.size(), 1);
  EXPECT_EQ(library.selectedProject(), v.id);
  controller.setHasCancel(false);
  controller.cancelOrDiscard();
  EXPECT_EQ(library.selectedProject(), std::nullopt);
  EXPECT_EQ(cancelled.size(), 1);
}

TEST_F(ImportDetail, TheProbeHearsEnglishSpeechAndPreselectsEnglish) {
  // The stored language differs on purpose from the one spoken, so a change to English can only
  // come from the probe.
  REQUIRE_VIDEO(talk, "talking-head.mp4", ContentLanguage::chinese);
  controller.setVideo(talk);
  ASSERT_TRUE(waitUntil([&] { return controller.isDetectingLanguage(); }));
  EXPECT_EQ(controller.selectedLanguage(), ContentLanguage::chinese) << "the stored language first";
  ASSERT_TRUE(probeEnded());
  EXPECT_EQ(controller.selectedLanguage(), ContentLanguage::english);
  const fs::path sample = lib.artifacts->url(ArtifactStore::FileName::audioSample, talk->id);
  EXPECT_TRUE(fs::exists(sample));
  // Existence alone would also hold for an empty file; the size shows that sound was really
  // written.
  EXPECT_GT(fs::file_size(sample), 1000u);
}

TEST_F(ImportDetail, AUserPickDuringTheProbeIsKept) {
  REQUIRE_VIDEO(talk, "talking-head.mp4", ContentLanguage::chinese);
  controller.setVideo(talk);
  ASSERT_TRUE(waitUntil([&] { return controller.isDetectingLanguage(); }));
  // The pick equals the language already selected, so nothing visible changes. It must count as a
  // pick all the same, or the probe's English would replace it.
  controller.pickLanguage(ContentLanguage::chinese);
  ASSERT_TRUE(probeEnded());
  EXPECT_EQ(controller.selectedLanguage(), ContentLanguage::chinese);
}

TEST_F(ImportDetail, ANewerVideoDropsTheOlderProbe) {
  REQUIRE_VIDEO(talk, "talking-head.mp4", ContentLanguage::chinese);
  LibraryVideo other = lib.addVideo("Other");
  // Chinese here as well, so that a late English answer from the first video's probe would show as
  // a change.
  other.contentLanguage = ContentLanguage::chinese;
  controller.setVideo(talk);
  ASSERT_TRUE(waitUntil([&] { return controller.isDetectingLanguage(); }));
  controller.setIsReanalyze(true);  // a stored language: no probe of its own
  controller.setVideo(other);
  ASSERT_TRUE(waitUntil([&] { return !controller.isDetectingLanguage(); }));
  spin(3000);  // the first probe would have answered English by now had it not been stopped
  EXPECT_EQ(controller.selectedLanguage(), ContentLanguage::chinese);
}

TEST_F(ImportDetail, AVideoWithoutSoundLeavesTheSelectionAndLogsWhy) {
  REQUIRE_VIDEO(silent, "no-audio.mp4", ContentLanguage::chinese);
  // Set up before the video is given, so that the message is caught whenever the probe fails.
  platform::LogCapture log;
  controller.setVideo(silent);
  ASSERT_TRUE(waitUntil([&] { return controller.isDetectingLanguage(); }));
  ASSERT_TRUE(probeEnded());
  EXPECT_EQ(controller.selectedLanguage(), ContentLanguage::chinese);
  EXPECT_TRUE(log.contains("Language detection failed: ")) << "the failure is logged";
  VideoFacts facts;
  facts.setServices(libraryServices(lib));
  facts.setVideo(silent);
  // Leaves "--" only once the file has been read. An unreadable file would stay at "--" and fail
  // here, which keeps the two cases apart.
  ASSERT_TRUE(waitUntil([&] { return facts.audioText() != QStringLiteral("--"); }));
  EXPECT_EQ(facts.audioText(), QStringLiteral("No audio"));
}

// The card's facts come from the file and the row, not fixed texts; another video starts over.
TEST_F(ImportDetail, TheMetadataCardReadsTheFileAndTheRow) {
  REQUIRE_VIDEO(talk, "talking-head.mp4", std::nullopt);
  VideoFacts facts;
  facts.setServices(libraryServices(lib));
  facts.setVideo(talk);
  EXPECT_EQ(facts.audioText(), QStringLiteral("--")) << "nothing made up before the file is read";
  ASSERT_TRUE(waitUntil([&] { return facts.audioText() != QStringLiteral("--"); }));
  EXPECT_EQ(facts.audioText(), QStringLiteral("Mono · 44.1kHz · AAC"));
  // No wait of its own is needed: VideoFacts delivers the sound and the import time together, in
  // one assignment.
  EXPECT_EQ(facts.importedText(), QStringLiteral("Imported just now"));
  EXPECT_EQ(facts.resolutionText(), QStringLiteral("1080p"));
  EXPECT_EQ(facts.videoTitle(), QStringLiteral("talking-head"));
  EXPECT_TRUE(facts.posterUrl().isLocalFile());
  facts.setVideo(std::nullopt);
  // Holds at once, without a wait, because setVideo() clears the facts itself when the video goes.
  EXPECT_EQ(facts.audioText(), QStringLiteral("--"));
  EXPECT_TRUE(facts.posterUrl().isEmpty());
}

}  // namespace
}  // namespace kelvara::testing
