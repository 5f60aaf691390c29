// The tagline tuner as a real scene over a real view model and its editor context: a scratch
// library (real SQLite file, the video's render settings on disk), the section's rows, field and
// switch driven by real input, and the style popover with its chips, slider and project default.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "SharedModels/Style/RenderSettings.h"
#include "Platform/Json/RawEnum.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/PreviewImages.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/SymbolInk.h"
#include "tests/support/qt/ViewHarness.h"

// Pulls a statically linked QML module into this binary and registers it at start-up. Nothing in
// the C++ code refers to the module by itself, so without this the imports in the scene text could
// not be resolved.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

using FileName = ArtifactStore::FileName;

// show() supplies vm and clipId from outside. The context and the section get the same view model,
// and the clip's id reaches the section only through the context. The width adds up to the
// harness's window: 20 of margin, 380 of section, 20 of margin.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Clips
Item {
    width: 420
    height: 900
    property var vm
    property string clipId
    ClipEditorContext { id: ctx; objectName: "context"; viewModel: vm; candidateId: clipId }
    TunerTaglineSection {
        x: 20
        y: 20
        width: 380
        viewModel: vm
        context: ctx
    }
}
)";

// A video with one rendered clip of three generated taglines, its settings on disk.
struct TunerTagline : ::testing::Test {
  // The order of these members matters. The video is created from lib, so lib comes first.
  // Destruction runs in reverse, so the view and its scene, which hold only a raw pointer to the
  // view model, go before the view model does.
  ScratchLibrary lib;
  LibraryVideo video = lib.addVideo("talk");
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();
  Candidate clip;
  // The clip's id as text, for QML and the view model's setters; the live edit maps are keyed by
  // clip.id itself.
  QString id;
  ViewHarness view{{420, 900}};

  // Builds one clip in the rendered stage and hands it over after the services and the video.
  // renderPath is only a path here: SetUp writes no file to it. The video goes in as a variant
  // made at this point, so a derived fixture must change it before SetUp runs.
  void SetUp() override {
    ServiceHandles services;
    services.database = lib.database;
    services.artifactStore = lib.artifacts;
    vm->setServices(services);
    vm->setVideo(LibraryVideoItem::toVariant(video));
    clip.id = ClipID::random();
    clip.videoId = video.id;
    clip.startSeconds = 2;
    clip.endSeconds = 30;
    clip.rank = 1;
    clip.stage = CandidateStage::rendered;
    clip.taglines = std::vector<Tagline>{{"Stop guessing", true}, {"The one habit", true}, {"Why it works", true}};
    clip.renderPath = lib.artifacts->url(FileName::render(clip.id), video.id).string();
    vm->setCandidates({clip});
    id = QString::fromStdString(clip.id.uuidString());
  }
  // Replaces the whole video's render settings, not the clip's edits, and makes the view model
  // read them again. It works before show() as well as on a scene already on screen.
  void settings(const RenderSettings& s) {
    lib.writeFile(lib.artifacts->url(FileName::renderSettings, video.id), s.toJson().dump());
    vm->loadEditState();
  }
  // Returns void because gtest's ASSERT macros leave the function with a plain return. Call it
  // before any helper that looks up an item.
  void show() {
    ASSERT_NE(view.loadSource(scene, {{"vm", QVariant::fromValue<QObject*>(vm.get())}, {"clipId", id}}), nullptr);
  }
  const clip_edits::LiveEdits& live() const { return vm->liveEdits(); }
  QQuickItem* row(int i) { return view.item(QStringLiteral("taglineVariantRow%1").arg(i)); }
  QString rowText(int i) { return view.item(row(i), "rowText")->property("text").toString(); }
  // Looked up afresh on each call, because the field exists only while a row is being edited. A
  // null result is how the tests know that editing has not begun or has ended.
  QQuickItem* field() { return findItem(view.root(), "taglineField"); }
  // Keeps two states apart: nullopt means that no wording is stored for the clip, an empty string
  // means that the user cleared the line.
  std::optional<std::string> typed() const {
    const auto it = live().taglineTextEdits.find(clip.id);
    return it == live().taglineTextEdits.end() ? std::nullopt : std::optional(it->second);
  }
  // QQuickItem reports effective visibility, so an item inside a hidden parent counts as hidden
  // too.
  bool visible(const char* name) { return view.item(QString::fromLatin1(name))->isVisible(); }
  QString text(const char* name) { return view.item(QString::fromLatin1(name))->property("text").toString(); }
  // The row must already be the chosen one: a click on any other row only selects it and opens no
  // field. Waiting for active focus matters because the keys that follow go to whichever item has
  // it.
  void startEditing(int selectedRow) {
    view.click(view.item(row(selectedRow), "rowHitArea"));
    ASSERT_TRUE(view.waitFor([&] { return field() && field()->hasActiveFocus(); }));
  }
};

TEST_F(TunerTagline, ChoosingARowSelectsItAndDropsTheTypedWording) {
  show();
  // Stored first, so that the click on another row has a wording to drop.
  vm->setTaglineText(id, "Typed before");
  EXPECT_EQ(rowText(0), "Typed before");  // the chosen row shows the clip's wording
  EXPECT_EQ(rowText(1), "The one habit");
  EXPECT_EQ(text("taglineCountLine"), QString::fromUtf8("3 AI variants · the selected line is editable inline"));
  EXPECT_EQ(text("taglineStyleSummary"), "Project default style");
  view.saveScreenshot("list");

  view.click(view.item(row(1), "rowHitArea"));
  // Asserted before the lookup below, since at() throws when the clip has no entry.
  ASSERT_EQ(live().taglineSelections.count(clip.id), 1u);
  EXPECT_EQ(live().taglineSelections.at(clip.id), 1);
  EXPECT_FALSE(typed().has_value());
  // With the typed wording gone, the row that carried it shows its generated line again.
  EXPECT_EQ(rowText(0), "Stop guessing");
  EXPECT_TRUE(findItem(row(1), "rowCheckmark")->isVisible());
  EXPECT_EQ(findItem(row(0), "rowCheckmark")->isVisible(), false);
  EXPECT_EQ(field(), nullptr);  // choosing is not editing
  // The chosen row's border is the accent's (42 %) over the card.
  const QColor edge = view.pixelAt(view.item(row(1), "rowSurface"), {40, 0.5});
  // The sample lies in the middle of the top pixel row, inside the border. A neutral edge has
  // nearly equal red and green, so a lead of more than 20 for green shows the accent's tint.
  EXPECT_GT(edge.green(), edge.red() + 20) << describe(edge);
}

TEST_F(TunerTagline, TypingStoresTheWholeTextOnEveryKeyAndKeepsTheCursor) {
  show();
  startEditing(0);
  EXPECT_EQ(field()->property("text").toString(), "Stop guessing");

  // Each key stores the field's whole text at once.
  const QString added = "now";
  // Starts at 13 characters, so after the three keys the text and the cursor should both stand at
  // 14, 15 and 16.
  QString expected = "Stop guessing";
  for (const QChar c : added) {
    view.type(QString(c));
    expected += c;
    ASSERT_EQ(typed(), expected.toStdString());
    EXPECT_EQ(field()->property("cursorPosition").toInt(), expected.size());  // not reset by the store
  }
  // Typing in the middle stays in the middle.
  field()->setProperty("cursorPosition", 4);
  // Position 4 lies between "Stop" and the space, so one more character moves the cursor to 5. A
  // field rewritten from the store would usually throw it to the end, at 17.
  view.type("X");
  EXPECT_EQ(typed(), "StopX guessingnow");
  EXPECT_EQ(field()->property("cursorPosition").toInt(), 5);
  view.saveScreenshot("editing");

  // Return ends editing and keeps the wording; it renders nothing.
  view.key(Qt::Key_Return);
  ASSERT_TRUE(view.waitFor([&] { return field() == nullptr; }));
  EXPECT_EQ(typed(), "StopX guessingnow");
  EXPECT_EQ(rowText(0), "StopX guessingnow");
  // Three separate signs that nothing was started: no render running, no render state recorded,
  // and no entry in clipEdits(). The wording is held in the live edits alone.
  EXPECT_FALSE(vm->isRendering(clip.id));
  EXPECT_EQ(vm->renderState().count(clip.id), 0u);
  EXPECT_EQ(vm->clipEdits().count(clip.id), 0u);
}

TEST_F(TunerTagline, EmojiAndCjkTypedThroughTheFieldReachTheViewModelWhole) {
  show();
  startEditing(0);
  // Set through the property instead of by keys, yet stored just the same, and as an empty string
  // instead of a missing entry.
  field()->setProperty("text", "");
  ASSERT_EQ(typed(), "");
  // An emoji as the keyboard delivers it (one key, two UTF-16 units), CJK as the input method
  // commits it.
  QTest::sendKeyEvent(QTest::Click, &view.window(), Qt::Key_unknown, QString::fromUtf8("🎬"), Qt::NoModifier);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你好，世界 ・ テスト"));
  // The focus object is the field, because startEditing() waited for its focus. sendEvent delivers
  // at once, so the result can be checked without waiting.
  QCoreApplication::sendEvent(view.window().focusObject(), &commit);
  EXPECT_EQ(typed(), "🎬你好，世界 ・ テスト");
  // Reads the wording by a second route: what the live map holds must also appear in the clip's
  // current edit.
  EXPECT_EQ(vm->currentEdit(clip.id).taglineText, std::optional<std::string>("🎬你好，世界 ・ テスト"));
}

TEST_F(TunerTagline, AnEmptiedLineSaysItDrawsNoCard) {
  show();
  startEditing(0);
  field()->setProperty("text", "");
  EXPECT_EQ(typed(), "");  // stored as typed
  view.key(Qt::Key_Return);
  ASSERT_TRUE(view.waitFor([&] { return field() == nullptr; }));
  // A placeholder in the row only; the stored wording is still the empty string.
  EXPECT_EQ(rowText(0), "Tagline text");
  EXPECT_TRUE(visible("taglineBlankNote"));
  EXPECT_FALSE(text("taglineBlankNote").isEmpty());
  view.saveScreenshot("blank");
}

TEST_F(TunerTagline, TheClipsSwitchHidesTheListAndKeepsItsChoiceTheProjectsRemovesTheSwitch) {
  show();
  view.click(view.item(row(2), "rowHitArea"));
  // Typed after the row is chosen, since choosing a row would drop it.
  vm->setTaglineText(id, "Kept wording");

  view.click(view.item("taglineToggle"));
  // Off is an explicit entry of false in the map, so the count is checked before the value.
  ASSERT_EQ(live().taglineEnabledOverrides.count(clip.id), 1u);
  EXPECT_FALSE(live().taglineEnabledOverrides.at(clip.id));
  EXPECT_EQ(text("taglineHint"), "No tagline card on this clip.");
  EXPECT_FALSE(visible("taglineVariantList"));
  EXPECT_FALSE(visible("taglineStyleRow"));
  EXPECT_EQ(view.item("tunerHeaderTitle")->property("color").value<QColor>(), DSColor::textSecondary.toQColor());
  view.wait(400);  // the switch's slide
  view.saveScreenshot("clipOff");

  view.click(view.item("taglineToggle"));
  EXPECT_TRUE(live().taglineEnabledOverrides.at(clip.id));  // stored, not removed
  EXPECT_TRUE(visible("taglineVariantList"));
  EXPECT_EQ(rowText(2), "Kept wording");
  EXPECT_EQ(live().taglineSelections.at(clip.id), 2);

  // A project without cards: no switch and the project's hint, whatever the clip says.
  RenderSettings s;
  // The clip's own override is still true at this point, so this shows that the project's setting
  // wins over it.
  s.taglineCardStyle = TaglineCardStylePreset::none;
  settings(s);
  ASSERT_TRUE(view.waitFor([&] { return text("taglineHint") == "Tagline card is off for this project."; }));
  EXPECT_TRUE(view.waitFor([&] { return findItem(view.root(), "taglineToggle") == nullptr; }));
  EXPECT_FALSE(visible("taglineVariantList"));
  view.saveScreenshot("projectOff");
}

// Adds helpers for the style popover. They search inside the editor item instead of the whole
// scene, so openEditor() has to run before any of them.
class TaglineStyleEditor : public TunerTagline {
 protected:
  QQuickItem* chip(const QString& raw) { return view.item(editorItem(), QStringLiteral("taglineStyleChip_") + raw); }
  // Scrolls the chips until this one shows whole.
  QQuickItem* reveal(const QString& raw) {
    QQuickItem* c = chip(raw);
    // The scroller's content item is reached through properties, as Qt Quick's flickable type has
    // no public C++ class.
    auto* flick = in("taglineStyleScroller")->property("contentItem").value<QQuickItem*>();
    const double maxY = flick->property("contentHeight").toDouble() - flick->height();
    // Limits the offset to what can be scrolled. With content 500 high in a view of 300, the
    // furthest offset is 200, so a chip at 240 scrolls to 200 and one at 0 stays at 0. If the
    // content is shorter than the view, maxY is negative and is raised to 0, which also keeps the
    // clamp's bounds in order.
    flick->setProperty("contentY", std::clamp(c->y(), 0.0, std::max(0.0, maxY)));
    view.wait(20);
    return c;
  }
  void clickChip(const QString& raw) { view.click(reveal(raw)); }
  void openEditor() {
    view.click(view.item("taglineEditStyleButton"));
    ASSERT_TRUE(view.waitFor([&] { return findItem(view.root(), "taglineStyleEditor") != nullptr; }));
    view.wait(50);
  }
  QQuickItem* editorItem() { return findItem(view.root(), "taglineStyleEditor"); }
  QQuickItem* in(const char* name) { return view.item(editorItem(), QString::fromLatin1(name)); }
  // Drags the size slider's handle beyond one end.
  void dragSlider(bool toLeft) {
    QQuickItem* slider = in("taglineSizeSlider");
    QQuickItem* handle = slider->property("handle").value<QQuickItem*>();
    const QPoint from = view.toWindow(handle).toPoint();
    // Aims 40 beyond the end so that the slider stops at its limit, wherever on the handle the
    // press landed.
    const QPoint to = view.toWindow(slider, QPointF(toLeft ? -40 : slider->width() + 40, slider->height() / 2)).toPoint();
    QTest::mousePress(&view.window(), Qt::LeftButton, {}, from);
    // Moves in eight steps instead of one jump, as a real drag does; the last step, i = 8, falls
    // exactly on the target. Multiplying before dividing leaves a single rounding per step.
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(&view.window(), from + (to - from) * i / 8);
    QTest::mouseRelease(&view.window(), Qt::LeftButton, {}, to);
  }
};

TEST_F(TaglineStyleEditor, FiveChipsInOrderTheProjectStyleRemovesTheOverrideAndStaysSelected) {
  show();
  // Gives the clip an override first, so that picking the project's own style has something to
  // remove.
  vm->setTaglineStyle(id, "stickerBouncy");
  EXPECT_EQ(text("taglineStyleSummary"), QString::fromUtf8("Sticker · Accent"));
  openEditor();

  QQuickItem* column = chip("titleCardWhite")->parentItem();
  QStringList order;
  for (QQuickItem* child : column->childItems()) {
    // The column may hold children other than chips, so they are picked by name. 17 is the length
    // of the prefix "taglineStyleChip_", which leaves the raw style name.
    if (child->objectName().startsWith("taglineStyleChip_")) order << child->objectName().mid(17);
  }
  EXPECT_EQ(order, QStringList({"titleCardWhite", "coverCardTopSafe", "stickerBouncy", "titleBarSlim", "glassOutlined"}));
  EXPECT_EQ(view.item(chip("glassOutlined"), "chipName")->property("text").toString(), QString::fromUtf8("Glass · Outlined"));
  EXPECT_TRUE(chip("stickerBouncy")->property("isSelected").toBool());
  EXPECT_TRUE(in("taglineUseProjectDefault")->isVisible());

  // No settings were written in this test, so the project has its default style, which is this
  // one. Picking it erases the clip's entry instead of storing the same value again.
  clickChip("titleCardWhite");
  EXPECT_EQ(live().taglineStyleOverrides.count(clip.id), 0u);
  EXPECT_TRUE(chip("titleCardWhite")->property("isSelected").toBool());
  EXPECT_FALSE(chip("stickerBouncy")->property("isSelected").toBool());
  EXPECT_FALSE(in("taglineUseProjectDefault")->isVisible());
  EXPECT_EQ(text("taglineStyleSummary"), "Project default style");
  // The selected chip's border is the accent, 2 pt inside its edge.
  QQuickItem* swatch = view.item(chip("titleCardWhite"), "chipSwatch");
  EXPECT_TRUE(colorNear(view.pixelAt(swatch, {swatch->width() / 2, 1}), DSColor::accent.toQColor(), 12));

  clickChip("titleBarSlim");
  EXPECT_EQ(live().taglineStyleOverrides.at(clip.id), TaglineCardStylePreset::titleBarSlim);
  view.saveScreenshot();
}

TEST_F(TaglineStyleEditor, TheSliderStoresAnyOtherSizeAndRemovesTheProjectsOwn) {
  RenderSettings s;
  // Chosen so that the project's size lies at the slider's right end: the left end then gives a
  // size of the clip's own, 0.7, and dragging back to the right lands on 1.4 and removes the
  // override.
  s.taglineCardFontScale = 1.4;
  settings(s);
  show();
  openEditor();
  EXPECT_EQ(in("taglineSizeValue")->property("text").toString(), QString::fromUtf8("1.40×"));

  dragSlider(true);
  ASSERT_EQ(live().taglineFontScaleOverrides.count(clip.id), 1u);
  EXPECT_EQ(live().taglineFontScaleOverrides.at(clip.id), 0.7);
  EXPECT_EQ(in("taglineSizeValue")->property("text").toString(), QString::fromUtf8("0.70×"));
  EXPECT_TRUE(in("taglineUseProjectDefault")->isVisible());
  EXPECT_EQ(text("taglineStyleSummary"), QString::fromUtf8("Title Card · White"));  // a size of its own only

  dragSlider(false);
  EXPECT_EQ(live().taglineFontScaleOverrides.count(clip.id), 0u);
  EXPECT_EQ(in("taglineSizeValue")->property("text").toString(), QString::fromUtf8("1.40×"));
  EXPECT_FALSE(in("taglineUseProjectDefault")->isVisible());
}

TEST_F(TaglineStyleEditor, UseProjectDefaultClearsStyleAndSizeAndNothingElse) {
  show();
  // A row choice and a wording are set up as the edits that must survive the reset; the row comes
  // first because choosing it would clear the wording.
  view.click(view.item(row(1), "rowHitArea"));
  vm->setTaglineText(id, "Mine");
  openEditor();
  clickChip("glassOutlined");
  dragSlider(true);
  ASSERT_EQ(live().taglineStyleOverrides.count(clip.id), 1u);
  ASSERT_EQ(live().taglineFontScaleOverrides.count(clip.id), 1u);

  view.click(in("taglineUseProjectDefault"));
  EXPECT_EQ(live().taglineStyleOverrides.count(clip.id), 0u);
  EXPECT_EQ(live().taglineFontScaleOverrides.count(clip.id), 0u);
  EXPECT_EQ(live().taglineSelections.at(clip.id), 1);
  EXPECT_EQ(typed(), "Mine");
  // The slider falls back to the default project scale, since this test writes no settings.
  EXPECT_EQ(in("taglineSizeSlider")->property("value").toDouble(), 1.0);
  EXPECT_TRUE(chip("titleCardWhite")->property("isSelected").toBool());
  EXPECT_FALSE(in("taglineUseProjectDefault")->isVisible());
}

// A Japanese video: the chips must draw the render engine's Japanese sample in their own style.
class TaglineStyleSwatches : public TaglineStyleEditor {
 protected:
  // Set in the constructor because it runs after the fixture's members exist and before SetUp
  // passes the video to the view model.
  TaglineStyleSwatches() { video.contentLanguage = ContentLanguage::japanese; }
};

TEST_F(TaglineStyleSwatches, EachChipShowsTheRenderEnginesSampleOfItsStyleAndTheVideosLanguage) {
  show();
  openEditor();
  for (const char* raw : {"titleCardWhite", "coverCardTopSafe", "stickerBouncy", "titleBarSlim", "glassOutlined"}) {
    SCOPED_TRACE(raw);
    auto* image = qobject_cast<PreviewImageItem*>(view.item(chip(raw), "chipImage"));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(view.waitFor([&] { return image->ready(); }, 15000));
    // Dereferenced without a check, so each name in the list must be the raw value of an existing
    // style.
    const auto style = *platform::fromRaw<TaglineCardStylePreset>(raw);
    auto japanese = TaglineCardPreview::renderSample(style, "#FFD700", ContentLanguage::japanese);
    auto english = TaglineCardPreview::renderSample(style, "#FFD700", ContentLanguage::english);
    ASSERT_TRUE(japanese && english);
    EXPECT_EQ(image->image(), imageFromCanvas(std::move(*japanese)));
    // Guards the comparison above: if both languages gave the same picture, a chip that ignored
    // the video's language would pass it.
    EXPECT_NE(image->image(), imageFromCanvas(std::move(*english)));
    // Drawn as wide as the swatch from its top, so the card's band shows.
    QQuickItem* swatch = view.item(chip(raw), "chipSwatch");
    EXPECT_EQ(image->width(), swatch->width());
    EXPECT_EQ(image->y(), 0);
  }
  // On screen: the sticker's accent fill inside its swatch.
  reveal("stickerBouncy");
  const QImage frame = view.grab();
  QQuickItem* swatch = view.item(chip("stickerBouncy"), "chipSwatch");
  // Counts pixels near the accent passed to the samples: #FFD700 is (255, 215, 0), which meets all
  // three limits. Each match adds 1, since the condition converts to an integer.
  int gold = 0;
  for (int y = 0; y < swatch->height(); ++y) {
    for (int x = 0; x < swatch->width(); ++x) {
      const QColor c = ViewHarness::pixelOf(frame, view.toWindow(swatch, QPointF(x, y)));
      gold += c.red() > 220 && c.green() > 180 && c.blue() < 60;
    }
  }
  EXPECT_GT(gold, 200);
}

// Ink inside shows that the symbol is drawn at all, and no ink outside that it does not spill over
// its square. The list is kept by hand, so a symbol newly used by the tuner has to be added here
// to be covered.
TEST(TaglineTunerSymbols, EverySymbolTheTunerNamesDrawsInsideItsSquare) {
  for (const char* name : {"rectangle.on.rectangle", "checkmark", "pencil", "checkmark.circle.fill"}) {
    const auto ink = symbolInk(name, SymbolWeight::semibold);
    EXPECT_GT(ink.inside, 20) << name;
    EXPECT_EQ(ink.outside, 0) << name;
  }
}

}  // namespace
}  // namespace kelvara::testing
