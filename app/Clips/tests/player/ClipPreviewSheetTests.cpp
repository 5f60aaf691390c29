// The preview sheet and its player view over a real render: a 1080 × 1920 H.264/AAC clip made by
// the render engine from the talking-head fixture, played by Qt Multimedia on GStreamer. Frames
// are drawn on OpenGL only (Xvfb + llvmpipe); the offscreen run checks everything else.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RenderEngine/RenderEngineService.h"
#include "app/Clips/PlayerAudioRoute.h"
#include "app/Clips/tests/RenderedClip.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {



// The screen's use: the sheet over the clip list, taken away when it asks, with a window-wide
// Escape of the host's own (the clip editor has one) and a press counter behind the sheet.
const QByteArray sheetScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: host
    property url clip
    property int closes: 0
    property int pressesBehind: 0
    property int hostEscapes: 0
    MouseArea { anchors.fill: parent; onPressed: host.pressesBehind += 1 }
    Shortcut { sequences: [StandardKey.Cancel]; onActivated: host.hostEscapes += 1 }
    ClipPreviewSheet {
        objectName: "sheet"
        anchors.fill: parent
        url: host.clip
        onCloseRequested: { host.closes += 1; visible = false }
    }
}
)";

// The window as the desktop gives it to a person: active (a bare X server gives no window the
// keyboard by itself, and Escape answers in the focused window only).
void activate(ViewHarness& view) {
  view.window().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view.window()));
}

QMediaPlayer* sheetPlayer(ViewHarness& view) {
  return qobject_cast<QMediaPlayer*>(view.item("sheet")->property("player").value<QObject*>());
}

// Generous limits: a sanitized build decoding 1080 × 1920 beside a full test run plays slowly.
bool playsOn(ViewHarness& view, QMediaPlayer* player, qint64 by) {
  return view.waitFor([&] { return player->playbackState() == QMediaPlayer::PlayingState; }, 30000) &&
         view.waitFor([&] { return player->position() >= by; }, 45000);
}

// Mean colour of a square of `frame` around a window point.
QColor meanAround(const QImage& frame, QPointF at, int half = 6) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx) {
      const QColor c = ViewHarness::pixelOf(frame, at + QPointF(dx, dy));
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

QQuickItem* visibleTextItem(QQuickItem* root, const std::function<bool(const QString&)>& match) {
  if (!root) return nullptr;
  if (root->isVisible() && root->opacity() > 0) {
    const QVariant text = root->property("text");
    if (text.isValid() && match(text.toString())) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* hit = visibleTextItem(child, match)) return hit;
  }
  return nullptr;
}

// The sheet shown twice in one window, as the clip list shows it (one window for the program's
// life; a second window's playback after the first window went is not what a person meets).
const QByteArray twiceShownScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: host
    property url clip
    property bool sheetShown: false
    property int closes: 0
    property int pressesBehind: 0
    property int hostEscapes: 0
    MouseArea { anchors.fill: parent; onPressed: host.pressesBehind += 1 }
    Shortcut { sequences: [StandardKey.Cancel]; onActivated: host.hostEscapes += 1 }
    Loader {
        anchors.fill: parent
        active: host.sheetShown
        sourceComponent: ClipPreviewSheet {
            objectName: "sheet"
            url: host.clip
            onCloseRequested: { host.closes += 1; visible = false }
        }
    }
}
)";

TEST(ClipPreviewSheet, PlaysWhenShownAndPausesWhenClosed) {
  REQUIRE_RENDERED_CLIP(clip);
  ViewHarness view({380, 640});
  ASSERT_TRUE(view.loadSource(twiceShownScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  activate(view);
  for (const char* way : {"Escape", "close button"}) {
    SCOPED_TRACE(way);
    view.root()->setProperty("closes", 0);
    view.root()->setProperty("sheetShown", true);
    ASSERT_TRUE(view.waitFor([&] { return findItem(view.root(), "sheet") != nullptr; }));
    QMediaPlayer* player = sheetPlayer(view);
    ASSERT_TRUE(player);
    ASSERT_TRUE(playsOn(view, player, 600)) << "state " << player->playbackState() << ", position "
                                            << player->position() << ", " << player->errorString().toStdString();
    const qint64 seen = player->position();
    ASSERT_TRUE(view.waitFor([&] { return player->position() > seen + 300; }, 45000)) << "the position stands still";
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);
    // Sound only where there is a device to play it; the picture plays either way.
    EXPECT_EQ(player->audioOutput() != nullptr, PlayerAudioRoute::hasOutputDevice());

    // Modal: a press on the sheet's backdrop reaches nothing behind it.
    view.click(view.item("previewBackground"));
    EXPECT_EQ(view.root()->property("pressesBehind").toInt(), 0);

    if (std::string(way) == "Escape")
      view.key(Qt::Key_Escape);
    else
      view.click(view.item("previewCloseButton"));
    EXPECT_EQ(view.root()->property("closes").toInt(), 1);
    // One Escape closes the sheet only, never the host's own Escape as well.
    EXPECT_EQ(view.root()->property("hostEscapes").toInt(), 0);
    EXPECT_FALSE(view.item("sheet")->isVisible());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    // The screen then takes the sheet away.
    view.root()->setProperty("sheetShown", false);
    ASSERT_TRUE(view.waitFor([&] { return findItem(view.root(), "sheet") == nullptr; }));
  }
}

TEST(ClipPreviewSheet, ShowsTheClipsPictureInsideTheRoundedStage) {
  if (viewBackend() != ViewBackend::gl) GTEST_SKIP() << "video frames are drawn on OpenGL only";
  REQUIRE_RENDERED_CLIP(clip);
  ViewHarness view({380, 640});
  ASSERT_TRUE(view.loadSource(sheetScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  QMediaPlayer* player = sheetPlayer(view);
  ASSERT_TRUE(playsOn(view, player, 1500));
  view.hoverAway();
  view.saveScreenshot("playing");

  // Hold one picture still, then compare the window with the frame the player shows.
  player->pause();
  ASSERT_TRUE(view.waitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; }));
  view.wait(400);
  const QVideoFrame videoFrame = player->videoSink() ? player->videoSink()->videoFrame() : QVideoFrame();
  ASSERT_TRUE(videoFrame.isValid());
  const QImage picture = videoFrame.toImage();
  ASSERT_EQ(picture.size(), QSize(1080, 1920));

  QQuickItem* stage = view.item("previewStage");
  ASSERT_EQ(stage->size(), QSizeF(324, 576));
  const QImage frame = view.grab();
  const QImage scaled = picture.scaled(324, 576, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int bright = 0;
  for (const QPointF p : {QPointF(162, 288), QPointF(80, 200), QPointF(240, 200), QPointF(100, 420), QPointF(230, 380),
                          QPointF(162, 120)}) {
    SCOPED_TRACE(::testing::Message() << "stage point " << p.x() << ", " << p.y());
    const QColor shown = meanAround(frame, view.toWindow(stage, p), 4);
    const QColor expected = meanAround(scaled.convertToFormat(QImage::Format_ARGB32), p, 4);
    EXPECT_TRUE(colorNear(shown, expected, 28)) << describe(shown) << " vs the clip's " << describe(expected);
    if (std::max({shown.red(), shown.green(), shown.blue()}) > 35) ++bright;
  }
  // Which points fall on the helmet's black depends on where playback paused; half lit is no
  // black stage.
  EXPECT_GE(bright, 3) << "the stage is black";

  // The corner outside the rounded shape shows what lies behind the player, not the picture.
  const QColor corner = ViewHarness::pixelOf(frame, view.toWindow(stage, QPointF(1, 1)));
  const QColor pictureCorner = ViewHarness::pixelOf(scaled, QPointF(1, 1));
  const QColor inside = ViewHarness::pixelOf(frame, view.toWindow(stage, QPointF(18, 18)));
  EXPECT_TRUE(colorNear(inside, ViewHarness::pixelOf(scaled, QPointF(18, 18)), 40)) << describe(inside);
  EXPECT_FALSE(colorNear(corner, pictureCorner, 12)) << describe(corner) << " is the picture's corner";
}

TEST(ClipPreviewSheet, AtItsMinimumSizeTheStageIsTheFittedNineBySixteen) {
  REQUIRE_RENDERED_CLIP(clip);
  ViewHarness view({380, 640});
  ASSERT_TRUE(view.loadSource(sheetScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  QQuickItem* stage = view.item("previewStage");
  EXPECT_EQ(view.toWindow(stage, QPointF(0, 0)), QPointF(28, 32));
  EXPECT_EQ(stage->size(), QSizeF(324, 576));

  const QImage frame = view.grab();
  // The glow reaches past the stage's sides: accent-tinted beside it, in the 28-pt margin.
  const QColor beside = ViewHarness::pixelOf(frame, {14, 320});
  const QColor gradient(14, 19, 26);  // the background's midway colour
  EXPECT_GT(beside.green() - gradient.green(), 12) << describe(beside);
  EXPECT_GT(beside.green(), beside.red() + 12) << describe(beside);

  // Far from the glow (a tall sheet) the background's gradient runs from (10, 14, 19) at the top
  // to (18, 24, 33) at the bottom.
  ViewHarness tall({380, 1600});
  ASSERT_TRUE(tall.loadSource(sheetScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  const QImage tallFrame = tall.grab();
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(tallFrame, {190, 0.5}), QColor(10, 14, 19), 2))
      << describe(ViewHarness::pixelOf(tallFrame, {190, 0.5}));
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(tallFrame, {190, 1599.5}), QColor(18, 24, 33), 2))
      << describe(ViewHarness::pixelOf(tallFrame, {190, 1599.5}));

  // The close button sits 16 pt in from the stage's top-trailing corner.
  QQuickItem* close = view.item("previewCloseButton");
  EXPECT_EQ(close->size(), QSizeF(32, 32));
  EXPECT_EQ(view.toWindow(close, QPointF(32, 0)), view.toWindow(stage, QPointF(324 - 16, 16)));
}

TEST(ClipPreviewSheet, CloseButtonGrowsOnHoverOverItsCircleOnly) {
  REQUIRE_RENDERED_CLIP(clip);
  ViewHarness view({380, 640});
  ASSERT_TRUE(view.loadSource(sheetScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  QQuickItem* close = view.item("previewCloseButton");
  // Over a moving picture, as a person sees it.
  ASSERT_TRUE(playsOn(view, sheetPlayer(view), 800));
  enableAccessibility();
  EXPECT_EQ(accessibleName(close), "Close preview");
  EXPECT_EQ(accessibleRole(close), QAccessible::Button);

  // A corner of its box lies outside the circle: no hover there.
  view.hoverAt(view.toWindow(close, QPointF(2, 2)));
  view.wait(300);
  EXPECT_FALSE(close->property("hovered").toBool());
  EXPECT_EQ(close->scale(), 1.0);

  view.hover(close);
  EXPECT_TRUE(view.waitFor([&] { return close->scale() == 1.08; })) << close->scale();
  EXPECT_TRUE(view.waitFor([&] {
    return visibleTextItem(view.window().contentItem(), [](const QString& t) { return t == "Close"; }) != nullptr;
  })) << "no tooltip";
  view.saveScreenshot("close-hovered");
  view.saveCloseUp(close, "close-hovered-closeup", 6, 10);

  view.hoverAway();
  EXPECT_TRUE(view.waitFor([&] { return close->scale() == 1.0; })) << close->scale();
}

TEST(ClipPreviewSheet, AFileThatCannotBePlayedRaisesNoMessageAndStillCloses) {
  const auto dir = makeTempDir("unplayable");
  {
    std::ofstream(dir / "render_garbage.mp4") << "this is not a video file at all";
  }
  for (const char* name : {"render_garbage.mp4", "render_missing.mp4"}) {
    SCOPED_TRACE(name);
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();
    ViewHarness view({380, 640});
    ASSERT_TRUE(view.loadSource(sheetScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString((dir / name).string()))}}));
    activate(view);
    QMediaPlayer* player = sheetPlayer(view);
    ASSERT_TRUE(view.waitFor([&] { return player->error() != QMediaPlayer::NoError ||
                                          player->mediaStatus() == QMediaPlayer::InvalidMedia; }, 10000));
    view.wait(200);
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore + 1) << "a window of its own came up";
    const QString error = player->errorString();
    EXPECT_EQ(visibleTextItem(view.root(), [&](const QString& t) { return !error.isEmpty() && t.contains(error); }),
              nullptr);
    view.key(Qt::Key_Escape);
    EXPECT_EQ(view.root()->property("closes").toInt(), 1);
  }
}

// The hook teaser's use (radius 4, no controls) and the sheet's (floating), on one view whose
// style and player change under it.
const QByteArray playerScene = R"(
import QtQuick
import QtMultimedia
import Kelvara.Clips
Item {
    id: scene
    property url clip
    property int style: 0
    property var shown: first
    MediaPlayer { id: first; objectName: "first"; source: scene.clip }
    MediaPlayer { id: second; objectName: "second"; source: scene.clip }
    property bool viewShown: true
    Loader {
        anchors.fill: parent
        anchors.margins: 20
        active: scene.viewShown
        sourceComponent: RoundedPlayerView {
            objectName: "view"
            player: scene.shown
            cornerRadius: 4
            controlsStyle: scene.style
        }
    }
    function showSecond() { scene.shown = second }
    function showAgain() { scene.shown = scene.shown }
}
)";

TEST(RoundedPlayerView, ChangesControlsInPlaceAndFollowsAnotherPlayer) {
  REQUIRE_RENDERED_CLIP(clip);
  ViewHarness view({360, 640});
  ASSERT_TRUE(view.loadSource(playerScene, {{"clip", QUrl::fromLocalFile(QString::fromStdString(clip.string()))}}));
  auto* first = qobject_cast<QMediaPlayer*>(view.object("first"));
  auto* second = qobject_cast<QMediaPlayer*>(view.object("second"));
  QObject* link = view.object("playerVideoLink");
  QQuickItem* picture = view.item("playerPicture");
  ASSERT_TRUE(first && second && link);
  EXPECT_EQ(first->videoOutput(), picture);
  first->play();
  ASSERT_TRUE(playsOn(view, first, 500));

  // No controls at all for style 0, even under the pointer.
  view.hover(view.item("view"));
  view.wait(100);
  EXPECT_FALSE(view.item("playerControls")->property("active").toBool());
  EXPECT_EQ(findItem(view.root(), "floatingControls"), nullptr);
  EXPECT_EQ(findItem(view.root(), "playPauseButton"), nullptr);

  struct StyleCase {
    int style;
    const char* shows;
  };
  for (const StyleCase c : {StyleCase{2, "floatingControls"}, StyleCase{1, "inlineControls"},
                            StyleCase{3, "minimalControls"}}) {
    SCOPED_TRACE(c.shows);
    const qint64 before = first->position();
    view.root()->setProperty("style", c.style);
    view.hover(view.item("view"));
    ASSERT_TRUE(view.waitFor([&] {
      QQuickItem* controls = findItem(view.root(), c.shows);
      return controls && controls->isVisible() && view.item("playerControls")->opacity() == 1.0;
    }));
    // The other forms go (the loader drops them at the next turn of the event loop).
    for (const char* other : {"floatingControls", "inlineControls", "minimalControls"})
      if (std::string(other) != c.shows) {
        EXPECT_TRUE(view.waitFor([&] { return findItem(view.root(), other) == nullptr; })) << other;
      }
    // The same player, never handed over again, still playing on.
    EXPECT_EQ(first->videoOutput(), picture);
    EXPECT_EQ(link->property("attachments").toInt(), 1);
    EXPECT_EQ(first->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_TRUE(view.waitFor([&] { return first->position() > before + 100; }));
    if (viewBackend() == ViewBackend::gl) view.saveScreenshot(QString::fromLatin1(c.shows));
  }

  // The controls drive the player: play/pause of the minimal form.
  view.click(view.item("playPauseButton"));
  EXPECT_TRUE(view.waitFor([&] { return first->playbackState() == QMediaPlayer::PausedState; }));

  // Binding the same player again hands nothing over; another player takes the picture.
  QMetaObject::invokeMethod(view.root(), "showAgain");
  EXPECT_EQ(link->property("attachments").toInt(), 1);
  QMetaObject::invokeMethod(view.root(), "showSecond");
  EXPECT_EQ(second->videoOutput(), picture);
  EXPECT_EQ(first->videoOutput(), nullptr);
  EXPECT_EQ(link->property("attachments").toInt(), 2);
  second->play();
  EXPECT_TRUE(playsOn(view, second, 300));

  // The view goes, the player it never owned plays on without it.
  view.root()->setProperty("viewShown", false);
  EXPECT_TRUE(view.waitFor([&] { return findItem(view.root(), "view") == nullptr; }));
  EXPECT_EQ(second->videoOutput(), nullptr);
  const qint64 alone = second->position();
  EXPECT_TRUE(view.waitFor([&] { return second->position() > alone + 200; }));
  EXPECT_EQ(second->playbackState(), QMediaPlayer::PlayingState);
}

}  // namespace
}  // namespace kelvara::testing
