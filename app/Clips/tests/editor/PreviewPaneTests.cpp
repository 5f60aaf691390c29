// The clip editor's preview pane as a real scene over clips the real pipeline rendered: the
// tagline card and caption line are the render engine's own images for the live edit, an older
// edit's slow render never replaces a newer card, the output card follows every edit, and the
// card lies where a re-render of the same edit burns it. The preview items alone: the swatch and
// the caption sample are the engine's images, and a tile the engine cannot draw shows its text.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <optional>

#include "RenderEngine/Previews/CaptionTilePreview.h"
#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "app/Clips/CaptionTileRules.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Clips/PreviewImages.h"
#include "app/Clips/PreviewPaneFormat.h"
#include "app/Clips/tests/AnalysedClips.h"
#include "tests/support/qt/ViewHarness.h"

// Drives a live QML scene through the view model and compares what the items show with images made
// by calling the engine directly. An edit goes from the view model into the clip context and on to
// the card and caption items, which drop their picture at once and take the new one when a render
// finishes. Expected images are built from values read back from the context, so they have to be
// made after the edit they belong to. Checks right after an edit cover what changes synchronously,
// while anything rendered or faded is waited for first. The last test loads image items without a
// clip.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

// The text must be a raw value of E, because the parsed result is dereferenced directly. Callers
// pass strings read from the context.
template <class E>
E rawAs(const QString& text) {
  return *platform::fromRaw<E>(text.toStdString());
}

// Renders on a 1080 by 1920 canvas, the size of the output frame, whatever size the pane has. A
// null image means the engine returned no card. Two null images compare equal, so a test should
// rule out null before it relies on an equality check.
QImage engineCard(const QString& text, const QString& style, double fontScale, const QString& accent,
                  const QString& language) {
  auto canvas = TaglineCardPreview::render(text.toStdString(), rawAs<TaglineCardStylePreset>(style),
                                           accent.toStdString(), rawAs<ContentLanguage>(language), fontScale,
                                           {1080, 1920});
  return canvas ? imageFromCanvas(std::move(*canvas)) : QImage();
}

// The text and its highlight arrive already chosen, and the preset is resolved for the language
// here. The pixel scale has to be the one the compared item used, otherwise the two tiles differ
// in size and cannot be equal.
QImage engineTile(const caption_tile::TileText& text, CaptionStylePreset style, ContentLanguage language,
                  double fontScale, double pixelScale, const std::string& accent) {
  auto canvas = CaptionTilePreview::renderTile(text.text, text.highlight, TextStyle::captionPreset(style, language),
                                               language, fontScale, pixelScale, accent);
  return canvas ? imageFromCanvas(std::move(*canvas)) : QImage();
}

// The box of the pixels that differ by more than `threshold` in a colour channel.
QRect differingBox(const QImage& a, const QImage& b, int threshold) {
  // The box starts out null, and uniting a null rectangle with a pixel gives just that pixel.
  // Differences at (3, 5) and (7, 6) give left 3, top 5, right 7 and bottom 6, with right and
  // bottom inclusive. Equal images leave the box empty, which callers test for.
  QRect box;
  // Both images go to one format without alpha, so only colour is compared and the source formats
  // do not matter.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  // Only the area the two images share is scanned, so a size mismatch goes unnoticed here and has
  // to be checked by the caller.
  for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
    for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      if (std::abs(qRed(p) - qRed(q)) > threshold || std::abs(qGreen(p) - qGreen(q)) > threshold ||
          std::abs(qBlue(p) - qBlue(q)) > threshold) {
        box |= QRect(col, row, 1, 1);
      }
    }
  }
  return box;
}

// The QImage constructor only wraps the frame's buffer. The copy gives the result its own pixels,
// which matters because callers pass a temporary frame that is gone once the statement ends.
QImage imageOf(const platform::VideoFrame& frame) {
  return QImage(frame.pixels.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_RGB32).copy();
}

// The scene plays the editor's part for the teaser: hookFlag feeds playingHook, and the handler
// for the end signal counts it and lowers the flag again. A test can therefore tell from hookEnds
// that the teaser ended, even though the flag is already back to false.
const QByteArray paneScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    width: 400
    height: 1000
    property CandidatesViewModel vm
    property string clipId
    property bool hookFlag: false
    property int hookEnds: 0
    ClipEditorContext { id: ctx; objectName: "context"; viewModel: vm; candidateId: clipId }
    ClipEditorPreviewPane {
        objectName: "pane"
        width: 380
        height: parent.height
        viewModel: vm
        context: ctx
        playingHook: hookFlag
        onHookEnded: { hookEnds += 1; hookFlag = false }
    }
}
)";

// The analysis is made once for the suite, while each test gets its own Library and its own scene.
// The raw pointers below refer to objects of that scene and are valid only after SetUp has passed.
class PreviewPaneOverARealRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { makeAnalysedVideo(); }
  static void TearDownTestSuite() { dropAnalysedVideo(); }

  void SetUp() override {
    // Skipping here also keeps the test body from running, so no test touches the empty lib or the
    // null item pointers.
    if (!analysed_clips::analysed) GTEST_SKIP() << "fixture missing: talking-head.mp4";
    lib.emplace();
    lib->load();
    id = lib->id(0);
    lib->vm->loadCaptionCues(id);
    root = view.loadSource(paneScene, {{"vm", QVariant::fromValue(lib->vm.get())}, {"clipId", id}});
    ASSERT_NE(root, nullptr);
    ctx = qobject_cast<ClipEditorContext*>(view.object("context"));
    card = qobject_cast<TaglineCardImage*>(view.item("previewTaglineCard"));
    caption = qobject_cast<CaptionGlyphImage*>(view.item("previewCaption"));
    // A cast gives null when the object is missing or has another type. The fatal assertion stops
    // the test before its body dereferences one of them.
    ASSERT_TRUE(ctx && card && caption);
  }

  // Style, scale, accent and language are read at the moment of the call, so this follows a style
  // edit only when called after it. The text is passed in, which keeps a wrong text in the context
  // from also ending up in the expected image.
  QImage expectedCard(const QString& text) const {
    return engineCard(text, ctx->taglineStyle(), ctx->taglineFontScale(), ctx->accentHex(), ctx->language());
  }
  // Both conditions are needed: the text follows the edit before its image exists, and readiness
  // alone does not say which text was drawn.
  bool cardShows(const QString& text) {
    return view.waitFor([&] { return card->ready() && card->text() == text; }, 20000);
  }
  QString rowValue(int row) { return view.item(view.item(QStringLiteral("stateRow%1").arg(row)), "stateRowValue")->property("text").toString(); }
  // The pane's fades have ended and every image in it has come.
  bool settled() {
    return view.waitFor([&] {
      for (const char* name : {"previewTaglineCard", "previewCaptionLayer"}) {
        // A layer counts as still only at the exact end value its shown property calls for. An
        // opacity of 0.4 is in mid-fade either way, and 1.0 is unfinished when the layer is meant
        // to be hidden.
        QQuickItem* layer = view.item(QString::fromLatin1(name));
        if (layer->opacity() != (layer->property("shown").toBool() ? 1.0 : 0.0)) return false;
      }
      return !card->pending() && !caption->pending() && !view.item("framePicture")->property("loading").toBool();
    }, 20000);
  }
  // Grabs the whole window and cuts the stage out of it. The rectangle is widened to whole pixels:
  // a left edge at 10.4 with a width of 100.2 covers pixels from 10 up to 111, so no partly
  // covered column is lost.
  QImage stageGrab() {
    QQuickItem* stage = view.item("previewStage");
    const QImage frame = view.grab();
    const QPointF topLeft = view.toWindow(stage, QPointF(0, 0));
    return frame.copy(QRectF(topLeft, stage->size()).toAlignedRect());
  }

  ViewHarness view{{400, 1000}};
  std::optional<Library> lib;
  QString id;
  QQuickItem* root = nullptr;
  ClipEditorContext* ctx = nullptr;
  TaglineCardImage* card = nullptr;
  CaptionGlyphImage* caption = nullptr;
};

TEST_F(PreviewPaneOverARealRun, TheCardIsTheEnginesCardOfTheLiveEditAndAnEditClearsItAtOnce) {
  lib->vm->setTaglineEnabled(id, false);
  ASSERT_TRUE(settled());
  // The still without a card serves as the background for the blending further down, so it has to
  // be grabbed before the card comes on.
  const QImage without = view.grab();

  lib->vm->setTaglineEnabled(id, true);
  lib->vm->setTaglineText(id, QStringLiteral("Ship it on Friday"));
  ASSERT_TRUE(cardShows(QStringLiteral("Ship it on Friday")));
  const QImage expected = expectedCard(QStringLiteral("Ship it on Friday"));
  ASSERT_FALSE(expected.isNull());
  EXPECT_TRUE(card->image() == expected) << "the pane's card is not the engine's card of the live edit";

  // On screen: where the engine's card is even, the pane shows it over the still.
  ASSERT_TRUE(settled());
  const QImage with = view.grab();
  int probes = 0;
  // Converts card pixels to item units. With a card 270 wide the factor is 0.25, and card pixel
  // 400 lies at 100 in the item.
  const double toItem = card->width() / 1080.0;
  // The margin of 40 keeps the samples, which reach 10 pixels around each point, inside the image.
  for (int y = 40; y < expected.height() - 40 && probes < 6; y += 9) {
    for (int x = 40; x < expected.width() - 40 && probes < 6; x += 7) {
      const QRgb at = expected.pixel(x, y);
      // Where the card is mostly transparent the still shows through, and a match there would say
      // little about the card.
      if (qAlpha(at) < 128) continue;
      bool even = true;
      // Samples every second pixel of a 21 by 21 square, 121 in all, and wants one colour. The
      // pane draws the card scaled, so a point near an edge would show a mix of neighbouring
      // colours instead of the engine's pixel.
      for (int dy = -10; dy <= 10 && even; dy += 2) {
        for (int dx = -10; dx <= 10 && even; dx += 2) even = expected.pixel(x + dx, y + dy) == at;
      }
      if (!even) continue;
      ++probes;
      const QPointF point = view.toWindow(card, QPointF(x * toItem, y * toItem));
      const QColor shown = ViewHarness::pixelOf(with, point);
      // The card may be translucent, so the wanted colour is its pixel blended over what the pane
      // showed at the same point without it.
      const QColor wanted = compositeOver(QColor::fromRgba(at), ViewHarness::pixelOf(without, point));
      EXPECT_TRUE(colorNear(shown, wanted, 16)) << describe(shown) << " vs " << describe(wanted);
      // Together with the loop's own step of 9 this moves the next probe row 29 pixels down, and
      // the break allows one probe per row. The probes are thus spread over the card instead of
      // crowding into one flat patch.
      y += 20;
      break;
    }
  }
  // Without this minimum the loop could find no even spot, compare nothing and still pass.
  EXPECT_GE(probes, 2) << "the card has no even area to probe";

  // A style change: the old card goes at once, then the new key's card comes.
  lib->vm->setTaglineStyle(id, QStringLiteral("stickerBouncy"));
  // No events are processed between the edit and this check, so it holds only if the item clears
  // itself within the setter call.
  EXPECT_FALSE(card->ready());
  EXPECT_TRUE(card->image().isNull());
  ASSERT_TRUE(view.waitFor([&] { return card->ready(); }, 20000));
  EXPECT_EQ(card->style(), QStringLiteral("stickerBouncy"));
  EXPECT_TRUE(card->image() == expectedCard(QStringLiteral("Ship it on Friday")));

  // The clip's card switched off: no card, and the row says so.
  lib->vm->setTaglineEnabled(id, false);
  EXPECT_EQ(card->text(), QString());
  EXPECT_FALSE(card->ready());
  EXPECT_EQ(rowValue(1), QStringLiteral("Off"));
}

// Holds the first render inside the gate while a second edit is rendered and shown, then lets the
// first one finish late. This works only because the gate blocks a thread other than the one
// running the test.
TEST_F(PreviewPaneOverARealRun, AnOlderEditsSlowRenderNeverReplacesTheNewerCard) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  // A failed assertion leaves the test early, and the destructor then frees the waiting render and
  // removes the gate so later tests are not held up. The flag records that the promise has been
  // fulfilled, since setting it a second time would throw.
  struct Gate {
    std::promise<void>& release;
    bool released = false;
    ~Gate() {
      if (!released) release.set_value();
      PreviewImageItem::setRenderGateForTesting(nullptr);
    }
  } gate{release};
  // The shared future is captured by value, so more than one render can wait on it. Keys with
  // another beginning pass straight through, which lets the newer card render meanwhile.
  PreviewImageItem::setRenderGateForTesting([&holding, released](const QString& key) {
    if (!key.startsWith(QStringLiteral("Old words"))) return;
    holding = true;
    released.wait();
  });

  lib->vm->setTaglineText(id, QStringLiteral("Old words"));
  // The new edit must wait until the old render is really under way. Otherwise the old one might
  // not have started, and no late result would arrive to be dropped.
  ASSERT_TRUE(view.waitFor([&] { return holding.load(); }));
  lib->vm->setTaglineText(id, QStringLiteral("New words"));
  ASSERT_TRUE(cardShows(QStringLiteral("New words")));
  const QImage newer = expectedCard(QStringLiteral("New words"));
  EXPECT_TRUE(card->image() == newer);

  gate.released = true;
  release.set_value();
  // Waiting for the dropped count proves that the old result did arrive. Without it the comparison
  // below could pass merely because the old render was still running.
  ASSERT_TRUE(view.waitFor([&] { return card->staleResultsDropped() == 1; }));
  view.wait(50);
  EXPECT_TRUE(card->ready());
  EXPECT_TRUE(card->image() == newer) << "the older edit's card replaced the newer one";
}

TEST_F(PreviewPaneOverARealRun, TheOutputCardAndCaptionLineFollowEveryEdit) {
  ASSERT_TRUE(view.waitFor([&] { return ctx->hasFirstCaptionLine() && caption->ready(); }, 20000));

  // The caption line is the engine's tile of the clip's first line, sized to the preview.
  const auto style = rawAs<CaptionStylePreset>(ctx->captionStyle());
  const auto language = rawAs<ContentLanguage>(ctx->language());
  // Chooses the text as the rules do for this preset's render mode. An empty highlight word is
  // passed as no highlight, not as an empty word.
  const auto text = caption_tile::chooseText(TextStyle::captionPreset(style, language).renderMode, language,
                                             ctx->firstCaptionLine().toStdString(),
                                             ctx->highlightWord().isEmpty() ? std::nullopt
                                                                            : std::optional(ctx->highlightWord().toStdString()));
  const QImage tile = engineTile(text, style, language, ctx->captionFontScale(), caption->pixelScale(),
                                 ctx->accentHex().toStdString());
  ASSERT_FALSE(tile.isNull());
  EXPECT_TRUE(caption->image() == tile);
  QQuickItem* layer = view.item("previewCaptionLayer");
  // The scale is the layer's width over the 1080 of the output frame, and the tile may take at
  // most nine tenths of the layer. A layer 270 wide gives a scale of 0.25 and a limit of 243.
  const auto shown = caption_tile::displaySize(tile.width(), tile.height(), caption->pixelScale(), layer->width() / 1080,
                                               0.9 * layer->width());
  EXPECT_DOUBLE_EQ(caption->width(), shown.width);
  EXPECT_DOUBLE_EQ(caption->height(), shown.height);
  // The preset's margin is measured in a frame 1920 high and shrinks with the layer: a margin of
  // 192 becomes 48 in a layer 480 high. It is compared with the gap between the tile's lower edge
  // and the layer's.
  EXPECT_NEAR(layer->height() - (caption->y() + caption->height()),
              TextStyle::captionPreset(style, language).bottomMargin * layer->height() / 1920, 0.01);

  // The output card of this clip, then of each edit, without a reload.
  const auto output =
      preview_pane::output(ctx->startSeconds(), ctx->endSeconds(), ctx->hookActive(), ctx->coldOpenStart(), ctx->coldOpenEnd());
  EXPECT_EQ(view.item("outputLength")->property("text").toString(), preview_pane::secondsText(output.outputSeconds));
  EXPECT_EQ(rowValue(1), QStringLiteral("On"));
  EXPECT_EQ(rowValue(2), QStringLiteral("On"));

  lib->vm->setCaptionsEnabled(id, false);
  EXPECT_EQ(rowValue(2), QStringLiteral("Off"));
  // The row changes with the edit itself, but the layer may go later, so its visibility is waited
  // for.
  EXPECT_TRUE(view.waitFor([&] { return !layer->isVisible(); }));
  lib->vm->setCaptionsEnabled(id, true);
  EXPECT_EQ(rowValue(2), QStringLiteral("On"));

  // A caption style without a highlight: the new tile, still the engine's.
  lib->vm->setCaptionStyle(id, QStringLiteral("phraseBlock"));
  EXPECT_FALSE(caption->ready());
  ASSERT_TRUE(view.waitFor([&] { return caption->ready(); }, 20000));
  EXPECT_EQ(caption->shownHighlight(), QString());
  EXPECT_TRUE(caption->image() == engineTile({ctx->firstCaptionLine().toStdString(), std::nullopt},
                                             CaptionStylePreset::phraseBlock, language, ctx->captionFontScale(),
                                             caption->pixelScale(), ctx->accentHex().toStdString()));

  // The verdict follows the clip's score.
  QQuickItem* verdict = view.item("verdictSection");
  // A clip can lack a score, and then there is no verdict to check.
  if (ctx->qualityScore().isValid()) {
    EXPECT_TRUE(verdict->isVisible());
    EXPECT_TRUE(view.item("verdictTierRow")->isVisible());
  }
  lib->vm->setTaglineText(id, QStringLiteral("Ship it on Friday"));
  ASSERT_TRUE(cardShows(QStringLiteral("Ship it on Friday")));
  view.wait(500);
  view.saveScreenshot("EditorPreviewPane");
}

// What Apply renders and what the pane shows before it: the card covers the same part of the
// frame. Each is found as what changes when the clip's card is switched on.
TEST_F(PreviewPaneOverARealRun, TheCardSitsWhereTheReRenderBurnsIt) {
  const QString text = QStringLiteral("Where the card goes");
  // With captions and intro off in both renders, the card is the one setting that changes between
  // the two compared frames.
  lib->vm->setCaptionsEnabled(id, false);
  lib->vm->setIntroEnabled(id, false);
  lib->vm->setTaglineText(id, text);
  ASSERT_TRUE(cardShows(text));
  lib->vm->setTaglineEnabled(id, false);
  ASSERT_TRUE(settled());
  const QImage paneWithout = stageGrab();

  const auto render = lib->file(ArtifactStore::FileName::render(lib->clip(0)));
  lib->vm->applyAndRerender(id);
  ASSERT_TRUE(waitUntil([&] { return !lib->vm->isRendering(id); }, 240000));
  ASSERT_EQ(lib->vm->renderError(id), QString());
  // Both renders are read from the same path, so this frame has to be taken before the second
  // render is started.
  const QImage renderWithout = imageOf(frameAt(render, 0.5));

  lib->vm->setTaglineEnabled(id, true);
  ASSERT_TRUE(cardShows(text));
  ASSERT_TRUE(settled());
  const QImage paneWith = stageGrab();
  lib->vm->applyAndRerender(id);
  ASSERT_TRUE(waitUntil([&] { return !lib->vm->isRendering(id); }, 240000));
  ASSERT_EQ(lib->vm->renderError(id), QString());
  const QImage renderWith = imageOf(frameAt(render, 0.5));
  ASSERT_EQ(renderWith.size(), QSize(1080, 1920));

  // The threshold of 40 ignores small colour differences, such as those two separate video encodes
  // leave, which would otherwise stretch the box far beyond the card.
  const QRect inRender = differingBox(renderWithout, renderWith, 40);
  const QRect inPane = differingBox(paneWithout, paneWith, 40);
  ASSERT_FALSE(inRender.isEmpty()) << "the re-render burnt no card";
  ASSERT_FALSE(inPane.isEmpty()) << "the pane drew no card";
  const double scale = 1080.0 / paneWith.width();
  // Within two preview points (about 8 output pixels) on every edge.
  const double slack = 2 * scale;
  EXPECT_NEAR(inPane.left() * scale, inRender.left(), slack);
  // The right edge is inclusive, so one is added before scaling to get the outer border. At a
  // scale of 4, a last pane pixel of 199 gives 800, matching a last output pixel of 799 plus one.
  EXPECT_NEAR((inPane.right() + 1) * scale, inRender.right() + 1, slack);
  EXPECT_NEAR(inPane.top() * scale, inRender.top(), slack);
  EXPECT_NEAR((inPane.bottom() + 1) * scale, inRender.bottom() + 1, slack);

  // Side by side for a person: the pane's preview on the left, the re-render's frame on the right.
  QImage both(2 * paneWith.width() + 12, paneWith.height(), QImage::Format_RGB32);
  both.fill(QColor(18, 24, 33));
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is saved.
    QPainter painter(&both);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), paneWith);
    painter.drawImage(QRect(paneWith.width() + 12, 0, paneWith.width(), paneWith.height()), renderWith);
  }
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(both.save(QString::fromStdString((dir / "PreviewPaneOverARealRun.EditorPreviewVsRender.png").string())));
}

// The editor's flag brings the teaser in place of the still; its end clears the flag. Without a
// rendered file the still stays and the flag keeps its value.
TEST_F(PreviewPaneOverARealRun, TheTeaserTakesThePlaceOfTheStillWhileTheFlagIsUp) {
  ASSERT_FALSE(ctx->renderUrl().isEmpty());
  QQuickItem* loader = view.item("hookTeaserLoader");
  // The spy has to exist before the flag goes up, or the loader's first signal would be missed.
  QSignalSpy loaded(loader, SIGNAL(loaded()));
  // This clip has no cold open: the teaser has nothing to play and ends at once.
  ASSERT_FALSE(ctx->hasColdOpen());
  root->setProperty("hookFlag", true);
  ASSERT_TRUE(view.waitFor([&] { return root->property("hookEnds").toInt() == 1; }));
  // The end signal alone does not prove that a teaser was created. The loader's single signal
  // does.
  EXPECT_EQ(loaded.count(), 1) << "the teaser never came";
  EXPECT_FALSE(root->property("hookFlag").toBool());
  EXPECT_TRUE(view.waitFor([&] { return view.item("previewStill")->opacity() == 1.0 && !loader->property("item").value<QObject*>(); }));

  lib->vm->setAvailableRenderIds({});
  ASSERT_TRUE(ctx->renderUrl().isEmpty());
  root->setProperty("hookFlag", true);
  // That nothing happens cannot be waited for as a condition, so a fixed time passes first. The
  // counts must then still be the 1 left by the first half of the test.
  view.wait(100);
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_TRUE(root->property("hookFlag").toBool());
  EXPECT_EQ(root->property("hookEnds").toInt(), 1);
  EXPECT_EQ(view.item("previewStill")->opacity(), 1.0);
}

// ---- The preview items alone ----

const QByteArray itemsScene = R"(
import QtQuick
import Kelvara.Clips
Item {
    width: 640
    height: 420
    TaglineSwatchImage { objectName: "swatch"; width: 135; height: 240; style: "stickerBouncy"; accentHex: "#22C55E"; language: "japanese" }
    TaglineSwatchImage { objectName: "noSwatch"; x: 140; width: 135; height: 240; style: "none" }
    CaptionGlyphImage { objectName: "sample"; x: 290; y: 10; style: "karaokePerWord"; displayScaleRatio: 0.4; maxWidthPts: 230 }
    CaptionGlyphImage {
        objectName: "broken"
        x: 290
        y: 200
        fontScale: 1e7
        hasOverrideText: true
        overrideText: "Fallback line"
        hasHighlightWordOverride: true
        highlightWordOverride: "line"
    }
}
)";

TEST(PreviewImages, TheyAreTheEnginesImagesAndATileItCannotDrawShowsItsText) {
  ViewHarness view{{640, 420}, QColor(40, 40, 40)};
  ASSERT_NE(view.loadSource(itemsScene), nullptr);
  auto* swatch = qobject_cast<PreviewImageItem*>(view.item("swatch"));
  auto* none = qobject_cast<PreviewImageItem*>(view.item("noSwatch"));
  auto* sample = qobject_cast<CaptionGlyphImage*>(view.item("sample"));
  auto* broken = qobject_cast<CaptionGlyphImage*>(view.item("broken"));
  // Waits for the items to stop pending instead of becoming ready, because two of the four never
  // become ready.
  ASSERT_TRUE(view.waitFor([&] { return !swatch->pending() && !none->pending() && !sample->pending() && !broken->pending(); }));

  auto expectedSwatch = TaglineCardPreview::renderSample(TaglineCardStylePreset::stickerBouncy, "#22C55E", ContentLanguage::japanese);
  ASSERT_TRUE(expectedSwatch.has_value());
  EXPECT_TRUE(swatch->ready());
  EXPECT_TRUE(swatch->image() == imageFromCanvas(std::move(*expectedSwatch)));
  EXPECT_FALSE(none->ready()) << "style none has no swatch";
  EXPECT_TRUE(none->image().isNull());

  // The sample words with their third word, no wider than its limit.
  EXPECT_EQ(sample->shownText(), QStringLiteral("Your caption looks like this"));
  EXPECT_EQ(sample->shownHighlight(), QStringLiteral("looks"));
  // The scene sets no language, font scale or accent for the sample, so the values here are the
  // ones the item has to use by itself.
  const QImage tile = engineTile({"Your caption looks like this", "looks"}, CaptionStylePreset::karaokePerWord,
                                 ContentLanguage::english, 1, sample->pixelScale(), "#FFD700");
  EXPECT_TRUE(sample->ready());
  EXPECT_TRUE(sample->image() == tile);
  const auto size = caption_tile::displaySize(tile.width(), tile.height(), sample->pixelScale(), 0.4, 230);
  EXPECT_DOUBLE_EQ(sample->implicitWidth(), size.width);
  EXPECT_LE(sample->implicitWidth(), 230);

  // No tile from the engine: the line in bold white, sized to its text.
  EXPECT_FALSE(broken->ready());
  EXPECT_GT(broken->implicitWidth(), 40);
  EXPECT_GT(broken->implicitHeight(), 10);
  QQuickItem* brokenItem = view.item("broken");
  // The scene gives this item no size, so it takes its implicit one to have an area to search.
  brokenItem->setSize(QSizeF(brokenItem->implicitWidth(), brokenItem->implicitHeight()));
  // Looks for the pixel nearest to white. The background is 40 in each channel, 215 away from
  // white, so it cannot pass for text within the tolerance of 40.
  const QColor ink = view.closestIn(brokenItem, QRectF(0, 0, brokenItem->width(), brokenItem->height()), Qt::white);
  EXPECT_TRUE(colorNear(ink, Qt::white, 40)) << describe(ink);
  view.saveScreenshot();
}

}  // namespace
}  // namespace kelvara::testing
