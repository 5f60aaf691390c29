// The processing screen as a real scene: the real container installed as the application
// installs it (the account's credit state), and live runs of the real orchestrator over a real
// SQLite file and artifact folder with scripted speech and cloud peers, stopped at chosen events
// so the screen can be clicked mid-run.

#include <gtest/gtest.h>

#include <QPointer>

#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <vector>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Processing/ProcessingScreenController.h"
#include "app/Processing/ProcessingViewModel.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/tests/InstalledContainer.h"
#include "tests/support/qt/EventLoopWait.h"
#include "tests/support/qt/ViewHarness.h"

// A QML plugin linked in statically is registered only if something refers to it. Without these
// lines the linker may drop the modules, and `import Kelvara.Processing` in the scene below would
// fail.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ProcessingPlugin)

namespace kelvara::testing {
namespace {

// The page as the router shows it: made by a Loader (so leaving and coming back makes a new
// one), with the router's two callbacks recorded.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Processing
Item {
    id: owner
    property var video
    property var options: ({})
    property bool shown: true
    property int cancels: 0
    property var recovered: []
    Loader {
        anchors.fill: parent
        active: owner.shown
        sourceComponent: ProcessingView {
            video: owner.video
            options: owner.options
            cancelCallback: function() { owner.cancels += 1 }
            recoverWithLanguageCallback: function(language) { owner.recovered = owner.recovered.concat([language]) }
        }
    }
}
)";

// The options handed to the page. english is the language the recovery sheet later names as wrong,
// and startMode decides between a full analysis and a restyle when there is no unfinished job to
// follow. A test that needs other values changes entries of the returned map.
QVariantMap analysis(const char* startMode = "analyze") {
  return {{"captionStyle", "boldWord"}, {"taglineCardStyle", "titleCardWhite"}, {"coldOpenEnabled", true},
          {"captionFontScale", 1.0},    {"taglineFontScale", 1.0},             {"clipCount", 3},
          {"maxClipDurationSeconds", 90}, {"language", "english"},             {"languageConfirmed", true},
          {"startMode", startMode}};
}

// Puts the page into a window on the installed container but lets it drive the rig's orchestrator,
// database and stores. Typically a test adds a video, sets a hold at an event, calls load, and
// waits for the hold before it looks at or clicks the screen; releasing the hold lets the run go
// on. The run works on its own thread, so the screen's state is awaited rather than read right
// away, except where a click changes it at once.
class ProcessingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    services.database = rig.database;
    services.jobStore = rig.jobStore;
    services.artifactStore = std::make_shared<const ArtifactStore>(rig.artifacts);
    // The rig keeps ownership of the orchestrator; the empty deleter lets the services share the
    // pointer without deleting it a second time. The pointer is therefore good only as long as the
    // rig lives.
    services.pipelineOrchestrator = std::shared_ptr<PipelineOrchestrator>(rig.orchestrator.get(), [](PipelineOrchestrator*) {});
    ASSERT_TRUE(app.container);
    // A balance other than 0 unless a test says otherwise: no credit banner.
    waitUntil([&] { return app.container->entitlement()->isLoaded(); }, 5000);
    app.container->entitlement()->setBalance(25);
  }

  // Every hold is let go at the end, also after a failed assertion, so the rig's runs can end.
  void TearDown() override {
    for (const auto& h : holds) rig.holds.release(h);
  }
  // Keeps each hold for TearDown as well as returning it. With releaseOnCancel true a cancelled
  // run gets free of the hold; false keeps it stopped until the test releases it.
  std::shared_ptr<Holds::Hold> holdAt(Holds::Matcher matcher, bool releaseOnCancel = true) {
    holds.push_back(rig.holds.at(std::move(matcher), releaseOnCancel));
    return holds.back();
  }

  void load(const LibraryVideo& v, const QVariantMap& options) {
    // Order matters: the container is installed first, the rig's services are then provided over
    // it, and the scene is loaded last, because the page starts or follows a run as it appears and
    // must find the rig's services by then. A failed assertion here ends load, not the calling
    // test.
    ASSERT_TRUE(app.installIn(*view.window().engine()));
    // The screen drives the rig's orchestrator instead of the container's.
    AppServices::of(*view.window().engine()).provide(services);
    root = view.loadSource(scene, {{"video", QVariant::fromValue(LibraryVideoItem{v})}, {"options", options}});
    ASSERT_NE(root, nullptr);
  }

  // Searched for on each call instead of being kept, because the Loader destroys the page when
  // shown becomes false and makes a new one later. Null means there is no page at the moment,
  // which waits use as a condition.
  ProcessingViewModel* vm() const { return findChildModel<ProcessingViewModel>("processingViewModel"); }
  ProcessingScreenController* screen() const { return findChildModel<ProcessingScreenController>("processingScreen"); }
  template <class T>
  T* findChildModel(const char* name) const {
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  /// Anywhere in the window, the sheet's overlay included.
  QQuickItem* find(const QString& name) const { return findItem(view.window().contentItem(), name); }
  // False both for an item that does not exist and for one hidden itself or through a parent,
  // since isVisible reports the effective state.
  bool shows(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible();
  }
  // The placeholder makes a comparison fail with the missing item's name instead of crashing on a
  // null pointer.
  QString text(const QString& name) const {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QString("<no %1>").arg(name);
  }
  /// Clicks the item where the next frame draws it (positioners place their children at polish).
  void tap(const QString& name) {
    view.grab();
    view.click(find(name));
  }
  bool sheetOpen() const {
    QObject* sheet = root ? root->findChild<QObject*>(QStringLiteral("recoverySheet")) : nullptr;
    return sheet && sheet->property("visible").toBool();
  }
  bool waitStatus(JobStatus status, int ms = 60000) {
    return view.waitFor([&] { return vm() && vm()->status() == status; }, ms);
  }
  std::vector<std::string> visibleControls() const {
    std::vector<std::string> shown;
    for (const char* name : {"pauseButton", "resumeButton", "cancelRunButton"}) {
      if (shows(QString::fromLatin1(name))) shown.emplace_back(name);
    }
    return shown;
  }

  // Members are destroyed in reverse order: the view with the page goes before the services, the
  // rig and the container it uses. Declaring view above rig would leave the page alive after the
  // orchestrator it drives.
  InstalledContainer app{true};
  OrchestratorRig rig;
  ServiceHandles services;
  mutable ViewHarness view{{1000, 1100}};
  QQuickItem* root = nullptr;
  std::vector<std::shared_ptr<Holds::Hold>> holds;
};

// ---- Run controls through clicks ---------------------------------------------------------------

TEST_F(ProcessingScreen, PauseShowsThePausingNoticeThenResumeAndCancelWhilePaused) {
  const LibraryVideo v = rig.addVideo();
  // Not released on cancel: the run has to stay stopped at Discover's start after Pause is
  // clicked, or the pausing state might pass before the test could see it.
  const auto hold = holdAt(startedAt(PassType::discover), /*releaseOnCancel*/ false);
  load(v, analysis());
  ASSERT_TRUE(view.waitFor([&] { return rig.holds.isReached(hold); }, 60000)) << "hold never reached";
  ASSERT_TRUE(view.waitFor([&] { return visibleControls() == std::vector<std::string>{"pauseButton"}; }));
  EXPECT_FALSE(shows("pausingNotice"));
  // The hold is reached before Discover's start event gets to the screen, so the screen still
  // stands at Transcribe and has no candidates yet.
  ASSERT_TRUE(view.waitFor([&] { return vm()->currentPass() == PassType::transcribe && vm()->candidateCount() == 0; }));
  view.saveScreenshot("mid-run");

  tap("pauseButton");
  ASSERT_TRUE(view.waitFor([&] { return shows("pausingNotice"); }));
  EXPECT_TRUE(visibleControls().empty()) << "no run controls while pausing";
  EXPECT_FALSE(shows("finishedLine"));
  // The notice alone shows what the screen believes. Waiting for the orchestrator's slot makes
  // sure the pause request has arrived before the hold is let go; otherwise the run could carry on
  // into Discover.
  ASSERT_TRUE(view.waitFor([&] { return rig.orchestrator->slot().pausingVideoId == v.id; }));
  view.saveScreenshot("pausing");
  rig.holds.release(hold);

  ASSERT_TRUE(waitStatus(JobStatus::paused));
  ASSERT_TRUE(view.waitFor([&] {
    return visibleControls() == std::vector<std::string>{"resumeButton", "cancelRunButton"};
  }));
  EXPECT_FALSE(shows("pausingNotice"));
  EXPECT_FALSE(shows("finishedLine"));
  EXPECT_EQ(rig.onlyJob(v).status, JobStatus::paused);
  view.saveScreenshot("paused");

  // The scene's callback only counts, so the job stays paused after this click and can be resumed
  // next.
  tap("cancelRunButton");
  EXPECT_EQ(root->property("cancels").toInt(), 1) << "Cancel hands the run to the router";

  tap("resumeButton");
  ASSERT_TRUE(view.waitFor([&] { return shows("completedLine"); }, 60000)) << vm()->statusDetail().value_or("");
  EXPECT_EQ(text("finishedText"), QStringLiteral("All passes complete"));
  EXPECT_EQ(rig.onlyJob(v).status, JobStatus::completed) << "the paused job was resumed, not a new one started";
  EXPECT_TRUE(visibleControls().empty());
  EXPECT_TRUE(text("timerText").startsWith(QStringLiteral("Done in "))) << text("timerText").toStdString();
  EXPECT_EQ(text("overallPercent"), QStringLiteral("100%"));
  view.saveScreenshot("finished");
}

// ---- Start on appearance -----------------------------------------------------------------------

TEST_F(ProcessingScreen, AnUnfinishedJobIsFollowedWhateverTheStartMode) {
  for (const char* mode : {"analyze", "restyle"}) {
    SCOPED_TRACE(mode);
    // Each mode gets its own rig, services and window, so the job left by the first round of the
    // loop cannot be the one followed in the second. own is declared after local and so is
    // destroyed before it.
    OrchestratorRig local;
    const LibraryVideo v = local.addVideo();
    PipelineJob job = local.jobStore->createJob(v);
    local.jobStore->updateJob(job.id, JobStatus::paused);  // left paused by an earlier launch
    services.database = local.database;
    services.jobStore = local.jobStore;
    services.artifactStore = std::make_shared<const ArtifactStore>(local.artifacts);
    services.pipelineOrchestrator = std::shared_ptr<PipelineOrchestrator>(local.orchestrator.get(), [](PipelineOrchestrator*) {});
    ViewHarness own{{1000, 1100}};
    ASSERT_TRUE(app.installIn(*own.window().engine()));
    AppServices::of(*own.window().engine()).provide(services);
    QQuickItem* page = own.loadSource(scene, {{"video", QVariant::fromValue(LibraryVideoItem{v})}, {"options", analysis(mode)}});
    ASSERT_NE(page, nullptr);
    auto* model = page->findChild<ProcessingViewModel*>(QStringLiteral("processingViewModel"));
    ASSERT_TRUE(own.waitFor([&] { return model->status() == JobStatus::paused; }));
    // Something not happening cannot be waited for; this gives an unwanted run 300 ms to create a
    // job or begin to transcribe before the counts are checked.
    spin(300);
    EXPECT_EQ(local.jobsOf(v).size(), 1u) << "nothing new was started";
    EXPECT_EQ(local.transcriptions, 0);
    EXPECT_TRUE(findItem(own.window().contentItem(), "resumeButton")->isVisible());
  }
}

TEST_F(ProcessingScreen, LeavingDuringARunAndComingBackFollowsTheSameJob) {
  const LibraryVideo v = rig.addVideo();
  const auto hold = holdAt(startedAt(PassType::evaluate));
  load(v, analysis());
  ASSERT_TRUE(view.waitFor([&] { return rig.holds.isReached(hold); }, 60000)) << "hold never reached";
  ASSERT_EQ(rig.jobsOf(v).size(), 1u);

  root->setProperty("shown", false);
  // The page has to be gone before shown goes back to true, otherwise the next wait could be
  // satisfied by the old view model.
  ASSERT_TRUE(view.waitFor([&] { return vm() == nullptr; }));
  root->setProperty("shown", true);
  ASSERT_TRUE(view.waitFor([&] { return vm() && vm()->status() == JobStatus::running && screen()->started(); }));
  // A screen that follows the run's events from the start lags one pass behind at such a hold, as
  // in the pause test; a new one reads Evaluate from the job's row, which is already written.
  EXPECT_EQ(vm()->currentPass(), PassType::evaluate) << "the job row's pass";
  rig.holds.release(hold);

  ASSERT_TRUE(view.waitFor([&] { return shows("completedLine"); }, 60000)) << vm()->statusDetail().value_or("");
  EXPECT_EQ(rig.jobsOf(v).size(), 1u) << "no second run";
  EXPECT_EQ(rig.transcriptions, 1);
}

TEST_F(ProcessingScreen, TheRestyleModeRendersTheClipsAgainWithoutAnalysing) {
  const LibraryVideo v = rig.addVideo();
  // A full run first, without the screen: the restyle works on the clips and artifacts it leaves
  // behind.
  auto events = rig.process(v).collect();
  ASSERT_TRUE(std::holds_alternative<progress::Completed>(events.back())) << describe(events.back());
  // The last event can come before the orchestrator's slot is free; loading the page too early
  // could have its run refused as busy.
  rig.orchestrator->waitForIdle();
  QVariantMap options = analysis("restyle");
  options["captionStyle"] = "phraseBlock";
  options["taglineFontScale"] = 1.3;

  load(v, options);
  ASSERT_TRUE(view.waitFor([&] { return shows("completedLine"); }, 60000)) << vm()->statusDetail().value_or("");
  EXPECT_EQ(rig.transcriptions, 1) << "only the Render pass ran";
  EXPECT_EQ(vm()->estimate().segments().size(), 1u);
  // Read back from the artifact folder, which shows that the options went from the screen through
  // the run into the saved settings.
  const auto look = rig.artifacts.read<RenderSettings>(ArtifactStore::FileName::renderSettings, v.id);
  EXPECT_EQ(look.captionStyle, CaptionStylePreset::phraseBlock);
  EXPECT_EQ(look.taglineCardFontScale, 1.3) << "a restyle renders the screen's tagline size";
}

// ---- The pass chain and the bar over real progress ---------------------------------------------

TEST_F(ProcessingScreen, ThePassChainAdvancesWithTheRunAndTheBarNeverGoesDown) {
  const LibraryVideo v = rig.addVideo();
  const auto hold = holdAt(startedAt(PassType::evaluate));
  load(v, analysis());
  QQuickItem* bar = nullptr;
  std::vector<double> fractions;  // of the bar's width, which the layout may change
  ASSERT_TRUE(view.waitFor([&] { return (bar = find("overallBar")) != nullptr; }));
  QQuickItem* done = findItem(bar, "progressDone");
  ASSERT_TRUE(done);
  // While the bar's width is still 0 the quotient would not be a usable number, which would also
  // upset the sorted check.
  const auto record = [&] {
    if (bar->width() > 0) fractions.push_back(done->width() / bar->width());
  };
  QObject::connect(done, &QQuickItem::widthChanged, done, record);
  QObject::connect(bar, &QQuickItem::widthChanged, bar, record);
  ASSERT_TRUE(view.waitFor([&] { return rig.holds.isReached(hold); }, 60000)) << "hold never reached";

  // Part names repeat in every row, so the row is found first and the part inside it.
  const auto rowText = [&](const char* pass, const char* part) {
    return findItem(find(QStringLiteral("passRow:") + pass), part)->property("text").toString();
  };
  const auto rowShows = [&](const char* pass, const char* part) {
    return findItem(find(QStringLiteral("passRow:") + pass), part)->isVisible();
  };
  // Held as Scoring begins, before the screen hears of it: Finding highlights is the current row,
  // its end reported (the hold is reached on the run's thread; its events reach the screen after).
  ASSERT_TRUE(view.waitFor([&] { return rowShows("discover", "passSpinner"); }));
  ASSERT_TRUE(view.waitFor([&] { return rowText("discover", "passPercent") == QStringLiteral("100%"); }))
      << rowText("discover", "passPercent").toStdString();
  // The rows stay the same items through the run: the progress and each new pass redraw them.
  std::vector<QPointer<QQuickItem>> rows;
  for (const char* pass : {"ingest", "transcribe", "discover", "evaluate", "cloudEnhance", "render"}) {
    // A QPointer turns null when its item is destroyed, so the check after the run notices a row
    // that was rebuilt.
    rows.emplace_back(find(QStringLiteral("passRow:") + pass));
    ASSERT_TRUE(rows.back()) << pass;
  }
  for (const char* pass : {"ingest", "transcribe"}) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(rowText(pass, "passItem"), QStringLiteral("Complete"));
    EXPECT_EQ(rowText(pass, "passPercent"), QStringLiteral("100%"));
    EXPECT_EQ(rowText(pass, "passTime"), QString());
    EXPECT_TRUE(rowShows(pass, "passMark"));
    EXPECT_FALSE(rowShows(pass, "passSpinner"));
    EXPECT_EQ(find(QStringLiteral("passRow:") + pass)->opacity(), 1.0);
  }
  EXPECT_FALSE(rowShows("discover", "passWaiting"));
  EXPECT_EQ(rowText("discover", "passTitle"), QStringLiteral("Finding highlights"));
  EXPECT_EQ(rowText("discover", "passItem").toStdString(), vm()->statusDetail().value_or("")) << "the run's detail";
  EXPECT_EQ(rowText("discover", "passPercent"), QStringLiteral("100%")) << "its end was reported";
  for (const char* pass : {"evaluate", "cloudEnhance", "render"}) {
    SCOPED_TRACE(pass);
    EXPECT_TRUE(rowShows(pass, "passWaiting"));
    EXPECT_EQ(rowText(pass, "passTime"), QStringLiteral("—"));
    EXPECT_DOUBLE_EQ(find(QStringLiteral("passRow:") + pass)->opacity(), 0.55);
  }
  view.saveScreenshot("held");
  rig.holds.release(hold);

  ASSERT_TRUE(view.waitFor([&] { return shows("completedLine"); }, 60000)) << vm()->statusDetail().value_or("");
  ASSERT_TRUE(view.waitFor([&] { return done->width() == bar->width(); })) << "the bar reaches full";
  EXPECT_TRUE(rowShows("render", "passSpinner")) << "the last pass stays active once complete";
  EXPECT_EQ(rowText("cloudEnhance", "passItem"), QStringLiteral("Complete"));
  for (const auto& row : rows) EXPECT_TRUE(row) << "a pass row was made anew as the run went on";
  // Keeps the sorted check from passing on a nearly empty list.
  ASSERT_GE(fractions.size(), 4u) << "the bar moved through the run";
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << "the bar never goes down";
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  EXPECT_EQ(findItem(find("heroStat:0"), "heroStatValue")->property("text").toString(), QStringLiteral("3"));
  EXPECT_EQ(findItem(find("heroStat:2"), "heroStatValue")->property("text").toString(), QStringLiteral("~3"));
  EXPECT_EQ(findItem(find("heroStat:2"), "heroStatLabel")->property("text").toString(), QStringLiteral("EST. COST"));
}

// ---- Credits ---------------------------------------------------------------------------------

TEST_F(ProcessingScreen, TheCreditBannerShowsOnlyAtABalanceOfExactlyZeroUntilDismissed) {
  const LibraryVideo v = rig.addVideo();
  const PipelineJob job = rig.jobStore->createJob(v);
  rig.jobStore->updateJob(job.id, JobStatus::paused);  // nothing runs
  EntitlementState& entitlement = *app.container->entitlement();
  load(v, analysis());
  ASSERT_TRUE(waitStatus(JobStatus::paused));

  struct Case {
    std::int64_t balance;
    bool shown;
  };
  // Of these balances only 0 shows the banner; the negative one does not. The second 0, after 25,
  // checks that it comes back as long as nobody has dismissed it.
  for (const Case c : {Case{1, false}, Case{-1, false}, Case{0, true}, Case{25, false}, Case{0, true}}) {
    entitlement.setBalance(c.balance);
    EXPECT_TRUE(view.waitFor([&] { return shows("creditBanner") == c.shown; })) << "balance " << c.balance;
  }
  EXPECT_EQ(text("creditBannerTitle"), QStringLiteral("Out of credits — top up to analyze."));
  view.saveScreenshot("out-of-credits");

  std::vector<int> tabs;
  // Records only the openSettings notices posted while the button is clicked. The handler writes
  // to the local tabs, so it is disconnected right after the click.
  const auto posted = QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted,
                                       [&](const QString& name, const QVariant& object, const QVariantMap&) {
                                         if (name == app_notification::openSettings)
                                           tabs.push_back(static_cast<int>(app_notification::settingsTab(object)));
                                       });
  tap("buyCreditsButton");
  QObject::disconnect(posted);
  EXPECT_EQ(tabs, std::vector<int>{static_cast<int>(SettingsTab::credits)});

  tap("dismissCreditButton");
  EXPECT_TRUE(view.waitFor([&] { return !shows("creditBanner"); }));
  // The same move back to 0 that brought the banner up in the table must now leave it hidden.
  entitlement.setBalance(4);
  entitlement.setBalance(0);
  spin(100);
  EXPECT_FALSE(shows("creditBanner")) << "dismissed for as long as this screen exists";

  // A new showing of the screen starts afresh.
  root->setProperty("shown", false);
  root->setProperty("shown", true);
  EXPECT_TRUE(view.waitFor([&] { return shows("creditBanner"); }));
}

// ---- Failure, Retry and the language recovery --------------------------------------------------

TEST_F(ProcessingScreen, RetryAfterAFailureStartsANewRunAtOnce) {
  // Another video's run holds the pipeline, so this one is refused.
  const LibraryVideo busy = rig.addVideo();
  // Set before the other run starts, so that run is sure to be stopped at Transcribe, with the
  // pipeline taken, when the page asks for its own.
  const auto hold = holdAt(startedAt(PassType::transcribe));
  auto other = rig.process(busy);
  ASSERT_TRUE(view.waitFor([&] { return rig.holds.isReached(hold); }, 60000)) << "hold never reached";

  const LibraryVideo v = rig.addVideo();
  load(v, analysis());
  ASSERT_TRUE(view.waitFor([&] { return shows("failureCard"); }, 60000));
  EXPECT_EQ(text("failureDetail").toStdString(), PipelineError::busy(busy.id).localizedDescription());
  EXPECT_FALSE(sheetOpen()) << "a refusal offers no other language";
  EXPECT_TRUE(visibleControls().empty());
  rig.holds.release(hold);
  // Drains the other run to its end, then waits for the slot to free; Retry would otherwise be
  // refused again.
  other.collect();
  rig.orchestrator->waitForIdle();

  tap("retryButton");
  // Checked without waiting: the click itself must reset the status, the card and the percentage.
  EXPECT_EQ(vm()->status(), JobStatus::running) << "the failure clears before the new run reports";
  EXPECT_FALSE(shows("failureCard"));
  EXPECT_EQ(text("overallPercent"), QStringLiteral("0%"));
  ASSERT_TRUE(view.waitFor([&] { return shows("completedLine"); }, 60000)) << vm()->statusDetail().value_or("");
  EXPECT_EQ(rig.jobsOf(v).size(), 1u);
}

TEST_F(ProcessingScreen, TheRecoverySheetOffersAnotherLanguageAndReanalyzeHandsTheChoiceOn) {
  rig.transcript.clear();  // the speech engine hears nothing
  const LibraryVideo v = rig.addVideo();
  load(v, analysis());
  ASSERT_TRUE(waitStatus(JobStatus::failed)) << vm()->statusDetail().value_or("");
  // An empty transcript is a failure that carries a language offer, unlike the refusal as busy
  // above, so the sheet opens by itself.
  ASSERT_TRUE(vm()->languageRecovery().has_value()) << vm()->statusDetail().value_or("");
  ASSERT_TRUE(view.waitFor([&] { return sheetOpen() && shows("reanalyzeButton"); }));
  EXPECT_TRUE(shows("failureCard")) << "the sheet opens over the failure card";
  EXPECT_EQ(text("recoveryTitle"), QStringLiteral("Wrong language?"));
  EXPECT_EQ(text("recoveryMessage"),
            QStringLiteral("This video doesn’t sound like English. Pick its spoken language and we’ll analyze it again."));
  EXPECT_EQ(findItem(find("recoveryLanguagePicker"), "pickerLabel")->property("text").toString(), QStringLiteral("简体中文"))
      << "the suggested language is picked";
  view.saveScreenshot("failed-recovery");

  // Closing the sheet without choosing: the offer ends, nothing is handed on.
  for (const char* how : {"cancel button", "escape"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "escape") {
      view.key(Qt::Key_Escape);
    } else {
      tap("recoveryCancelButton");
    }
    ASSERT_TRUE(view.waitFor([&] { return !sheetOpen(); }));
    EXPECT_FALSE(vm()->languageRecovery().has_value());
    EXPECT_TRUE(root->property("recovered").toList().isEmpty());
    // Retry fails the same way and offers again.
    tap("retryButton");
    ASSERT_TRUE(view.waitFor([&] { return shows("reanalyzeButton"); }, 60000));
  }

  tap("recoveryLanguagePicker");
  ASSERT_TRUE(view.waitFor([&] { return shows("recoveryLanguage:japanese"); }));
  EXPECT_TRUE(findItem(find("recoveryLanguage:chinese"), "pickerCheck")->isVisible());
  EXPECT_FALSE(findItem(find("recoveryLanguage:english"), "pickerCheck")->isVisible());
  tap("recoveryLanguage:japanese");
  ASSERT_TRUE(view.waitFor([&] {
    return findItem(find("recoveryLanguagePicker"), "pickerLabel")->property("text").toString() == QStringLiteral("日本語");
  }));
  tap("reanalyzeButton");
  // Exactly one entry: the two closings before added none, and the callback gets the language's
  // raw name, not the label shown in the picker.
  EXPECT_EQ(root->property("recovered").toStringList(), QStringList{QStringLiteral("japanese")});
  EXPECT_FALSE(vm()->languageRecovery().has_value());
  EXPECT_TRUE(view.waitFor([&] { return !sheetOpen(); }));
}

// ---- The header ------------------------------------------------------------------------------

TEST_F(ProcessingScreen, TheHeaderNamesTheVideoAndReadsTheSameInBothModes) {
  LibraryVideo v = rig.addVideo();
  v.title = "Keynote, day one";
  // 3725 s is 1 h, 2 min and 5 s, shown as 01:02:05 in the subtitle.
  v.durationSeconds = 3725;
  // Differs from the english in the options, so the subtitle shows that its language comes from
  // the video.
  v.contentLanguage = ContentLanguage::japanese;
  const PipelineJob job = rig.jobStore->createJob(v);
  rig.jobStore->updateJob(job.id, JobStatus::paused);
  load(v, analysis("restyle"));
  ASSERT_TRUE(waitStatus(JobStatus::paused));
  EXPECT_EQ(findItem(find("processingEyebrow"), "eyebrowText")->property("text").toString(),
            QStringLiteral("ANALYZING · CLOUD LLM"));
  EXPECT_EQ(text("processingTitle"), QStringLiteral("Keynote, day one"));
  EXPECT_EQ(text("processingSubtitle"), QStringLiteral("01:02:05 · 日本語 · On-device transcript · cloud selection"));
}

}  // namespace
}  // namespace kelvara::testing
