// The editor's hook card, its footer and the hook teaser as real scenes: the card and the footer
// over the real view model and editor context (the footer over a video analysed and rendered for
// real, whose re-render runs for real), the teaser playing a real render through Qt Multimedia
// (pictures only on OpenGL under Xvfb).

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "RenderEngine/RenderEngineService.h"
#include "SharedModels/Style/RenderSettings.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/PlayerAudioRoute.h"
#include "app/Clips/TeaserController.h"
#include "app/Clips/tests/AnalysedClips.h"
#include "app/Clips/tests/RenderedClip.h"
#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/qt/ViewHarness.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;

// The tuner's hook card and footer as the editor stacks them, over one context for the opened clip.
const QByteArray tunerScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: host
    property QtObject vm
    property string clipId
    property bool playingHook: false
    ClipEditorContext { id: ctx; objectName: "context"; viewModel: host.vm; candidateId: host.clipId }
    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        TunerIntroSection {
            objectName: "hookSection"
            width: parent.width
            viewModel: host.vm
            context: ctx
            previewActive: host.playingHook
            onPreviewHook: host.playingHook = true
        }
    }
    TunerFooter {
        objectName: "footer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        viewModel: host.vm
        context: ctx
    }
}
)";

bool shown(ViewHarness& view, const char* name) {
  QQuickItem* item = findItem(view.root(), QString::fromLatin1(name));
  return item && item->isVisible();
}

QString textOf(ViewHarness& view, const char* name) { return view.item(QString::fromLatin1(name))->property("text").toString(); }

// ---- The hook card ----

class TunerHookCard : public ::testing::Test {
 protected:
  void SetUp() override {
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
  }
  /// A video of four rendered clips (the second has a cold open 1 s in, 3.2 s long), loaded.
  void load(std::optional<bool> projectColdOpen = std::nullopt) {
    video = lib.addClipsVideo(4, seeded);
    if (projectColdOpen) {
      RenderSettings settings;
      settings.coldOpenEnabled = *projectColdOpen;
      lib.artifacts->writeJson(settings.toJson(), FileName::renderSettings, video.id);
    }
    vm.setServices(services);
    vm.setVideo(LibraryVideoItem::toVariant(video));
    vm.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.loaded(); }, 20000));
  }
  QString id(std::size_t i) const { return QString::fromStdString(seeded.at(i).id.uuidString()); }

  ClipsLibrary lib;
  ServiceHandles services;
  std::vector<SeededClip> seeded;
  LibraryVideo video;
  CandidatesViewModel vm;
};

TEST_F(TunerHookCard, TheSwitchWritesTheClipsEntryAndPreviewAsksForTheTeaser) {
  load();
  const QString hooked = id(1);
  ViewHarness view({420, 460});
  ASSERT_TRUE(view.loadSource(tunerScene, {{"vm", QVariant::fromValue<QObject*>(&vm)}, {"clipId", hooked}}));
  ASSERT_TRUE(shown(view, "hookCard"));
  EXPECT_FALSE(shown(view, "hookNoHookHeader"));
  // 2.3 s to 5.5 s of the source: whole seconds, halves away from zero.
  EXPECT_EQ(textOf(view, "hookRangeText"), QString::fromUtf8("From source 0:02 \u2013 0:06 \u00B7 3.2s"));
  EXPECT_TRUE(view.item("hookToggle")->property("isOn").toBool());
  // The rendered file has its teaser (no applied edit: the hook is on): Preview, no hint.
  QQuickItem* preview = view.item("hookPreviewButton");
  EXPECT_TRUE(preview->isEnabled());
  EXPECT_FALSE(shown(view, "hookApplyHint"));
  EXPECT_TRUE(colorNear(view.item("hookPreviewLabel")->property("color").value<QColor>(), DSColor::textPrimary.toQColor(), 1));
  view.hoverAway();
  view.saveScreenshot("TunerHook-on");

  view.click(preview);
  EXPECT_TRUE(view.root()->property("playingHook").toBool());
  EXPECT_FALSE(preview->isEnabled()) << "a second Preview while the teaser plays";
  EXPECT_TRUE(colorNear(view.item("hookPreviewLabel")->property("color").value<QColor>(), DSColor::white28.toQColor(), 1));
  view.root()->setProperty("playingHook", false);

  view.click(view.item("hookToggle"));
  EXPECT_FALSE(vm.liveEdits().introEnabledOverrides.at(seeded[1].id));
  EXPECT_EQ(vm.changeCount(hooked), 1);
  ASSERT_TRUE(view.waitFor([&] { return shown(view, "hookOffText"); }));
  EXPECT_EQ(textOf(view, "hookOffText"), QString::fromUtf8("Hook is off \u2014 the clip starts on the main cut."));
  EXPECT_FALSE(shown(view, "hookRangeBody"));
  EXPECT_TRUE(colorNear(findItem(view.item("hookHeader"), "tunerHeaderTitle")->property("color").value<QColor>(), DSColor::textSecondary.toQColor(), 1));
  // The footer counts the change at once.
  EXPECT_EQ(textOf(view, "footerChangeCount"), "1 change");
  view.wait(600);  // the card's spring settles
  view.hoverAway();
  view.saveScreenshot("TunerHook-off");

  // On again: an explicit entry that counts as no change.
  view.click(view.item("hookToggle"));
  EXPECT_TRUE(vm.liveEdits().introEnabledOverrides.at(seeded[1].id));
  EXPECT_EQ(vm.changeCount(hooked), 0);
  EXPECT_TRUE(view.waitFor([&] { return shown(view, "hookRangeBody"); }));
  EXPECT_FALSE(shown(view, "footerChangeCount"));
}

TEST_F(TunerHookCard, WithoutAUsableHookOrWithTeasersOffForTheProjectTheCardOffersNothing) {
  for (const bool projectOn : {true, false}) {
    SCOPED_TRACE(projectOn ? "a clip without a cold open" : "the project renders no teasers");
    seeded.clear();
    load(projectOn);
    ViewHarness view({420, 460});
    // Clip 0 has no cold open; clip 1 has one, but not in a project whose teasers are off.
    ASSERT_TRUE(view.loadSource(tunerScene, {{"vm", QVariant::fromValue<QObject*>(&vm)}, {"clipId", projectOn ? id(0) : id(1)}}));
    EXPECT_TRUE(shown(view, "hookNoHookHeader"));
    EXPECT_FALSE(shown(view, "hookCard"));
    EXPECT_FALSE(shown(view, "hookToggle"));
    EXPECT_FALSE(shown(view, "hookPreviewButton"));
    EXPECT_EQ(findItem(view.item("hookNoHookHeader"), "tunerHeaderSubtitle")->property("text").toString(),
              "No hook teaser for this clip.");
    if (!projectOn) view.saveScreenshot("TunerHook-none");
  }
}

// ---- The footer over a real run ----

class TunerFooterOverARealRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { makeAnalysedVideo(); }
  static void TearDownTestSuite() { dropAnalysedVideo(); }
  void SetUp() override {
    if (!analysed_clips::analysed) GTEST_SKIP() << "fixture missing: talking-head.mp4";
  }
  /// The editor open on clip `i` of `lib`, the scene bound to the view model's opened clip.
  std::unique_ptr<ViewHarness> open(Library& lib, std::size_t i) {
    lib.vm->openEditor(lib.id(i));
    auto view = std::make_unique<ViewHarness>(QSize{460, 300});
    view->loadSource(tunerScene, {{"vm", QVariant::fromValue<QObject*>(lib.vm.get())}, {"clipId", lib.vm->drawerId()}});
    QObject::connect(lib.vm.get(), &CandidatesViewModel::drawerIdChanged, view->root(),
                     [root = view->root(), vm = lib.vm.get()] { root->setProperty("clipId", vm->drawerId()); });
    view->window().requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view->window()));
    return view;
  }
};

TEST_F(TunerFooterOverARealRun, TwoChangesApplyOnReturnAndTheEditorClosesOntoTheNewRender) {
  Library lib;
  lib.load();
  const QString id = lib.id(0);
  auto view = open(lib, 0);
  // Nothing changed: no count, the inert Apply, Return does nothing, Reset off at the default.
  EXPECT_FALSE(shown(*view, "footerChangeCount"));
  EXPECT_TRUE(shown(*view, "footerInertApply"));
  EXPECT_FALSE(shown(*view, "footerApplyButton"));
  EXPECT_FALSE(view->item("footerResetButton")->isEnabled());
  view->key(Qt::Key_Return);
  EXPECT_FALSE(lib.vm->isRendering(id));

  // Two controls changed in the other sections.
  lib.vm->setCaptionsEnabled(id, false);
  lib.vm->setTaglineEnabled(id, false);
  EXPECT_EQ(textOf(*view, "footerChangeCount"), "2 changes");
  EXPECT_TRUE(shown(*view, "footerApplyButton"));
  EXPECT_FALSE(shown(*view, "footerInertApply"));
  EXPECT_TRUE(view->item("footerResetButton")->isEnabled());
  view->hoverAway();
  view->saveScreenshot("TunerFooter-count");

  QSignalSpy states(lib.vm.get(), &CandidatesViewModel::renderStateChanged);
  view->key(Qt::Key_Return);
  ASSERT_TRUE(lib.vm->isRendering(id));
  EXPECT_TRUE(shown(*view, "footerRenderingPill"));
  EXPECT_EQ(textOf(*view, "footerRenderingText"), QString::fromUtf8("Re-rendering\u2026"));
  EXPECT_FALSE(shown(*view, "footerChangeCount"));
  EXPECT_FALSE(shown(*view, "footerApplyButton"));
  view->saveScreenshot("TunerFooter-rendering");
  view->key(Qt::Key_Return);  // no second render of the clip while one runs
  EXPECT_EQ(states.count(), 1);

  ASSERT_TRUE(view->waitFor([&] { return !lib.vm->isRendering(id); }, 240000));
  EXPECT_EQ(lib.vm->renderError(id), QString());
  EXPECT_EQ(lib.vm->drawerId(), QString()) << "the editor stays open";
  EXPECT_EQ(lib.vm->pendingPreviewId(), id);
  lib.vm->openPendingPreview();
  EXPECT_EQ(lib.vm->previewUrl().toLocalFile().toStdString(), lib.file(FileName::render(lib.clip(0))).string());
  const auto edit = lib.editsDocument().at("edits").at(id.toStdString());
  EXPECT_EQ(edit.at("captionsEnabled"), false);
  EXPECT_EQ(edit.at("taglineEnabled"), false);
}

TEST_F(TunerFooterOverARealRun, AFailedRerenderShowsTheMessageAndOffersApplyAgain) {
  Library lib;
  lib.load();
  const QString id = lib.id(1);
  auto view = open(lib, 1);
  lib.vm->setCaptionsEnabled(id, false);
  fs::remove(lib.file(FileName::pass2Transcript));
  EXPECT_FALSE(shown(*view, "footerFailureBanner"));

  view->click(view->item("footerApplyButton"));
  ASSERT_TRUE(view->waitFor([&] { return !lib.vm->isRendering(id); }, 240000));
  const QString message = lib.vm->renderError(id);
  ASSERT_FALSE(message.isEmpty());
  ASSERT_TRUE(shown(*view, "footerFailureBanner"));
  EXPECT_EQ(textOf(*view, "footerFailureText"), message);
  // The applied edit did not change: Apply is offered again, with the count.
  EXPECT_TRUE(shown(*view, "footerApplyButton"));
  EXPECT_EQ(textOf(*view, "footerChangeCount"), "1 change");
  EXPECT_EQ(lib.vm->drawerId(), id);
  view->hoverAway();
  view->saveScreenshot("TunerFooter-failure");

  // A new Apply hides the banner while it runs (this failure may come before the next frame, so
  // the banner is looked at on each change of the render state).
  std::vector<std::pair<bool, bool>> seen;  // rendering, banner shown
  QObject::connect(lib.vm.get(), &CandidatesViewModel::renderStateChanged, view->root(),
                   [&] { seen.emplace_back(lib.vm->isRendering(id), shown(*view, "footerFailureBanner")); });
  view->key(Qt::Key_Return);
  ASSERT_TRUE(view->waitFor([&] { return seen.size() >= 2 && !lib.vm->isRendering(id); }, 240000));
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_EQ(textOf(*view, "footerFailureText"), message);
}

TEST_F(TunerFooterOverARealRun, ResetAsksFirstOnlyWhileChangesArePending) {
  Library lib;
  // The second clip has an applied edit (captions off); the first has none.
  const auto ids = lib.rowIds();
  lib.store->writeJson(platform::Json{{"schemaVersion", 1},
                                      {"edits", {{ids[1].uuidString(), {{"taglineIndex", 0}, {"captionsEnabled", false},
                                                                        {"taglineEnabled", true}, {"introEnabled", true}}}}}},
                       FileName::clipEdits, lib.video.id);
  lib.load();
  {
    SCOPED_TRACE("pending changes");
    const QString id = lib.id(0);
    auto view = open(lib, 0);
    lib.vm->setCaptionsEnabled(id, false);
    QObject* confirm = view->root()->findChild<QObject*>("footerResetConfirm");
    ASSERT_TRUE(confirm);
    view->click(view->item("footerResetButton"));
    ASSERT_TRUE(view->waitFor([&] { return confirm->property("opened").toBool(); }));
    QQuickItem* title = findItem(view->window().contentItem(), "footerResetConfirmTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Discard your edits and restore the AI default?");
    // Return belongs to the question now, not to Apply.
    view->key(Qt::Key_Return);
    EXPECT_FALSE(lib.vm->isRendering(id));
    view->saveScreenshot("TunerFooter-confirm");

    view->click(findItem(view->window().contentItem(), "footerResetCancel"));
    ASSERT_TRUE(view->waitFor([&] { return !confirm->property("visible").toBool(); }));
    EXPECT_FALSE(lib.vm->currentEdit(lib.clip(0)).captionsEnabled);
    EXPECT_EQ(lib.vm->changeCount(id), 1);

    view->click(view->item("footerResetButton"));
    ASSERT_TRUE(view->waitFor([&] { return confirm->property("opened").toBool(); }));
    view->click(findItem(view->window().contentItem(), "footerResetDestructive"));
    ASSERT_TRUE(view->waitFor([&] { return !confirm->property("visible").toBool(); }));
    EXPECT_TRUE(lib.vm->currentEdit(lib.clip(0)).captionsEnabled);
    EXPECT_EQ(lib.vm->changeCount(id), 0);
    EXPECT_FALSE(view->item("footerResetButton")->isEnabled());
    EXPECT_TRUE(view->waitFor([&] {
      return colorNear(view->item("footerResetLabel")->property("color").value<QColor>(), DSColor::white28.toQColor(), 1);
    })) << "the reset command is not drawn faint at the default";
  }
  {
    SCOPED_TRACE("applied edits, nothing pending");
    const QString id = lib.id(1);
    auto view = open(lib, 1);
    ASSERT_FALSE(lib.vm->hasUnappliedChanges(id));
    EXPECT_TRUE(shown(*view, "footerInertApply"));
    QObject* confirm = view->root()->findChild<QObject*>("footerResetConfirm");
    view->click(view->item("footerResetButton"));
    EXPECT_FALSE(confirm->property("visible").toBool());
    // At the AI default now; the applied edit stays until the next Apply.
    EXPECT_TRUE(lib.vm->currentEdit(lib.clip(1)).captionsEnabled);
    EXPECT_FALSE(lib.vm->clipEdits().at(lib.clip(1)).captionsEnabled);
    EXPECT_EQ(textOf(*view, "footerChangeCount"), "1 change");
    EXPECT_TRUE(shown(*view, "footerApplyButton"));
    EXPECT_FALSE(view->item("footerResetButton")->isEnabled());
  }
}

// ---- The hook teaser ----


// The preview pane's use: the teaser in place of the still while `shown`, taken away on its end.
const QByteArray teaserScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: host
    property url clip
    property real duration: 3
    property bool shown: true
    property int ends: 0
    property real endedAt: -1
    property url sourceAtEnd
    // A loaded machine decodes slowly; only the tests of a stalled file keep the product's limit.
    property real stallSeconds: 60
    Loader {
        anchors.fill: parent
        active: host.shown
        sourceComponent: HookTeaserPlayer {
            objectName: "teaser"
            renderUrl: host.clip
            teaserDuration: host.duration
            Component.onCompleted: controller.stallSeconds = host.stallSeconds
            onEnded: {
                host.endedAt = player.position / 1000
                host.sourceAtEnd = player.source
                host.ends += 1
                host.shown = false
            }
        }
    }
}
)";

struct Teaser {
  ViewHarness view{{300, 480}};
  QPointer<QMediaPlayer> player;

  bool load(const fs::path& file, double duration) {
    const QUrl url = file.empty() ? QUrl() : QUrl::fromLocalFile(QString::fromStdString(file.string()));
    if (!view.loadSource(teaserScene, {{"clip", url}, {"duration", duration}})) return false;
    if (QQuickItem* teaser = findItem(view.root(), "teaser"))
      player = qobject_cast<QMediaPlayer*>(teaser->property("player").value<QObject*>());
    return true;
  }
  int ends() const { return view.root()->property("ends").toInt(); }
  bool playsPast(qint64 ms) {
    return view.waitFor([&] { return player && player->playbackState() == QMediaPlayer::PlayingState; }, 30000) &&
           view.waitFor([&] { return player && player->position() >= ms; }, 45000);
  }
};


TEST(HookTeaserPlayer, PlaysTheHeadOfTheRenderAndEndsOnceAtItsLength) {
  REQUIRE_RENDERED_CLIP(clip);
  Teaser t;
  ASSERT_TRUE(t.load(clip, 3.0));
  QQuickItem* frame = t.view.item("teaserFrame");
  EXPECT_EQ(frame->size(), QSizeF(270, 480));  // 9:16 fitted into 300 × 480
  ASSERT_TRUE(t.player);
  QSignalSpy states(t.player.data(), &QMediaPlayer::playbackStateChanged);
  ASSERT_TRUE(t.playsPast(1200)) << t.player->errorString().toStdString();
  EXPECT_EQ(t.player->audioOutput() != nullptr, PlayerAudioRoute::hasOutputDevice());
  if (viewBackend() == ViewBackend::gl) {
    EXPECT_TRUE(t.view.waitFor([&] { return !t.view.item("teaserPlaceholder")->isVisible(); }, 10000))
        << "the placeholder never gave way to the picture";
    t.view.hoverAway();
    t.view.saveScreenshot("HookTeaserPlaying");
  }
  ASSERT_TRUE(t.view.waitFor([&] { return t.ends() > 0; }, 60000));
  const double at = t.view.root()->property("endedAt").toDouble();
  EXPECT_GE(at, 3.0 - TeaserController::endSlack);
  EXPECT_LE(at, 3.4);
  EXPECT_EQ(states.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PausedState);
  t.view.wait(600);
  EXPECT_EQ(t.ends(), 1);
}

TEST(HookTeaserPlayer, AClickEndsItAtOnceAndTakingItAwayOnlyPauses) {
  REQUIRE_RENDERED_CLIP(clip);
  {
    Teaser t;
    ASSERT_TRUE(t.load(clip, 5.0));
    ASSERT_TRUE(t.playsPast(500));
    t.view.click(t.view.item("teaserStopArea"));
    EXPECT_EQ(t.ends(), 1);
    EXPECT_LT(t.view.root()->property("endedAt").toDouble(), 4.0);
  }
  {
    Teaser t;
    ASSERT_TRUE(t.load(clip, 2.0));
    ASSERT_TRUE(t.playsPast(300));
    QSignalSpy states(t.player.data(), &QMediaPlayer::playbackStateChanged);
    t.view.root()->setProperty("shown", false);
    ASSERT_TRUE(t.view.waitFor([&] { return findItem(t.view.root(), "teaser") == nullptr; }));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::PausedState);
    t.view.wait(2500);  // past the teaser's length
    EXPECT_EQ(t.ends(), 0);
  }
}

TEST(HookTeaserPlayer, ALengthOfZeroEndsAtOnceAndNeverOpensTheFile) {
  REQUIRE_RENDERED_CLIP(clip);
  Teaser t;
  ASSERT_TRUE(t.load(clip, 0.0));
  ASSERT_TRUE(t.view.waitFor([&] { return t.ends() > 0; }));
  EXPECT_EQ(t.view.root()->property("sourceAtEnd").toUrl(), QUrl());
  t.view.wait(400);
  EXPECT_EQ(t.ends(), 1);
}

TEST(HookTeaserPlayer, UntilThePictureComesTheViewIsTheDarkGradientAtNineBySixteen) {
  Teaser t;
  // No file at all: nothing can play, and the stall limit is far away.
  ASSERT_TRUE(t.load(fs::path(), 3.0));
  QQuickItem* frame = t.view.item("teaserFrame");
  EXPECT_EQ(t.view.toWindow(frame, QPointF(0, 0)), QPointF(15, 0));
  EXPECT_EQ(frame->size(), QSizeF(270, 480));
  const QImage image = t.view.grab();
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(image, t.view.toWindow(frame, QPointF(135, 0.5))), QColor(35, 44, 56), 3))
      << describe(ViewHarness::pixelOf(image, t.view.toWindow(frame, QPointF(135, 0.5))));
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(image, t.view.toWindow(frame, QPointF(135, 479.5))), QColor(18, 24, 33), 3))
      << describe(ViewHarness::pixelOf(image, t.view.toWindow(frame, QPointF(135, 479.5))));
  // The corners are rounded: the window's own colour shows at the very corner.
  EXPECT_FALSE(colorNear(ViewHarness::pixelOf(image, t.view.toWindow(frame, QPointF(0.5, 0.5))), QColor(35, 44, 56), 3));
  EXPECT_EQ(t.ends(), 0);
}

// The mended fault: a file that cannot be played ends the teaser with a message instead of
// leaving the preview "playing" until someone clicks.
TEST(HookTeaserPlayer, AFileThatCannotBePlayedEndsWithAMessage) {
  const auto dir = makeTempDir("unplayable");
  std::ofstream(dir / "render_garbage.mp4") << "this is not a video file at all";
  for (const char* name : {"render_garbage.mp4", "render_missing.mp4"}) {
    SCOPED_TRACE(name);
    Teaser t;
    ASSERT_TRUE(t.load(dir / name, 3.0));
    QQuickItem* message = t.view.item("teaserMessageText");
    ASSERT_TRUE(t.view.waitFor([&] { return message->isVisible(); }, 20000)) << "no message";
    EXPECT_EQ(message->property("text").toString(), TeaserController::unplayableMessage());
    EXPECT_TRUE(t.view.item("teaserPlaceholder")->isVisible());
    if (std::string(name) == "render_garbage.mp4") t.view.saveScreenshot("unplayable");
    EXPECT_EQ(t.ends(), 0) << "the message shows for a moment first";
    ASSERT_TRUE(t.view.waitFor([&] { return t.ends() > 0; }, 20000));
    EXPECT_EQ(t.ends(), 1);
  }
}

}  // namespace
}  // namespace kelvara::testing
