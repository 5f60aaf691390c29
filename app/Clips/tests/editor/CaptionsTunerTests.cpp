// The editor's captions card and its style popover as real scenes over the real view model (a
// scratch library: a real SQLite file and artifact folder with the video's render settings and a
// clip's caption file): what the switch stores and shows, when "Edit captions" asks for the
// wording screen, what the picker, the size slider and "Use project default" leave in the clip's
// live edit, and that the sample tile is the render engine's drawing of the style.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Json/RawEnum.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Clips/PreviewImages.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/ViewHarness.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

using FileName = ArtifactStore::FileName;

const QByteArray scene = R"(
import QtQuick
import Kelvara.Clips
Item {
    width: 600
    height: 560
    property CandidatesViewModel vm
    property var contexts
    property int editRequests: 0
    Column {
        x: 20
        y: 20
        spacing: 14
        Repeater {
            model: contexts
            delegate: TunerCaptionsSection {
                required property var modelData
                required property int index
                objectName: "section" + index
                width: 520
                viewModel: vm
                context: modelData
                onEditCaptions: editRequests++
            }
        }
    }
}
)";

// A video of clips listed in the view model, its project settings in "render_settings.json".
struct CaptionsEditor {
  ScratchLibrary lib;
  LibraryVideo video = lib.addVideo("talk");
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();
  std::vector<Candidate> clips;
  std::vector<std::unique_ptr<ClipEditorContext>> contexts;

  explicit CaptionsEditor(int count, const RenderSettings& settings = {}) {
    ServiceHandles services;
    services.database = lib.database;
    services.artifactStore = lib.artifacts;
    vm->setServices(services);
    vm->setVideo(LibraryVideoItem::toVariant(video));
    for (int i = 0; i < count; ++i) {
      Candidate c;
      c.id = ClipID::random();
      c.videoId = video.id;
      c.startSeconds = 10.0 * i;
      c.endSeconds = 10.0 * i + 8;
      c.stage = CandidateStage::rendered;
      c.taglines = std::vector<Tagline>{{"first", true}};
      clips.push_back(c);
      auto context = std::make_unique<ClipEditorContext>();
      contexts.push_back(std::move(context));
    }
    vm->setCandidates(clips);
    lib.writeFile(lib.artifacts->url(FileName::renderSettings, video.id), settings.toJson().dump());
    vm->loadEditState();
    for (int i = 0; i < count; ++i) {
      contexts[i]->setViewModel(vm.get());
      contexts[i]->setCandidateId(id(i));
    }
  }
  QString id(int i) const { return QString::fromStdString(clips.at(i).id.uuidString()); }
  const ClipID& clip(int i) const { return clips.at(i).id; }
  /// The clip's generated caption lines, as the pipeline writes them.
  void writeCaptions(int i, const std::vector<std::string>& lines) {
    std::vector<TranscriptSegment> cues;
    double t = clips.at(i).startSeconds;
    for (const auto& line : lines) {
      TranscriptSegment cue;
      cue.id = Uuid::random();
      cue.startTime = t;
      cue.endTime = t + 2;
      cue.text = line;
      cue.tokens = {TranscriptToken{" " + line, t, t + 2}};
      cues.push_back(cue);
      t += 2;
    }
    lib.artifacts->write(ClipCaptionArtifact(clip(i).uuidString(), ContentLanguage::english, cues,
                                             CaptionTiming::anchored, std::nullopt, std::nullopt),
                         FileName::captions(clip(i)), video.id);
  }
  std::optional<bool> captionsEntry(int i) const {
    const auto& map = vm->liveEdits().captionOverrides;
    const auto it = map.find(clip(i));
    return it == map.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<CaptionStylePreset> styleEntry(int i) const {
    const auto& map = vm->liveEdits().captionStyleOverrides;
    const auto it = map.find(clip(i));
    return it == map.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<double> sizeEntry(int i) const {
    const auto& map = vm->liveEdits().captionFontScaleOverrides;
    const auto it = map.find(clip(i));
    return it == map.end() ? std::nullopt : std::optional(it->second);
  }
};

class CaptionsTuner : public ::testing::Test {
 protected:
  ViewHarness view{{600, 560}};
  QQuickItem* root = nullptr;

  void load(CaptionsEditor& editor) {
    QList<QObject*> list;
    for (auto& c : editor.contexts) list << c.get();
    root = view.loadSource(scene, {{"vm", QVariant::fromValue<QObject*>(editor.vm.get())},
                                   {"contexts", QVariant::fromValue(list)}});
    ASSERT_NE(root, nullptr);
  }
  QQuickItem* section(int i) { return view.item(QStringLiteral("section%1").arg(i)); }
  QQuickItem* in(int i, const char* name) { return view.item(section(i), QString::fromLatin1(name)); }
  QString text(int i, const char* name) { return in(i, name)->property("text").toString(); }
  QString subtitle(int i) { return view.item(in(i, "captionsHeader"), "tunerHeaderSubtitle")->property("text").toString(); }
  bool shown(QQuickItem* item) { return item->isVisible() && item->height() > 0; }
  int editRequests() const { return root->property("editRequests").toInt(); }
  /// Drags the slider's handle to `toX` (in the slider's coordinates; past an end clamps there).
  void dragSlider(QQuickItem* slider, double toX) {
    auto* handle = qvariant_cast<QQuickItem*>(slider->property("handle"));
    ASSERT_NE(handle, nullptr);
    QPointF from = view.toWindow(handle);
    const QPointF to = view.toWindow(slider, QPointF(toX, slider->height() / 2));
    QTest::mouseMove(&view.window(), from.toPoint());
    QTest::mousePress(&view.window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(&view.window(), (from + (to - from) * i / 8.0).toPoint());
    QTest::mouseRelease(&view.window(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
  }
  /// Chooses a style in the popover's picker: opens its menu and clicks the style's item.
  void pick(QQuickItem* popover, const QString& raw) {
    ASSERT_TRUE(sampleSettled(popover));
    view.click(view.item(popover, "captionStylePicker"));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(view.waitFor([&] {
      entry = findItem(view.window().contentItem(), QStringLiteral("captionStyle:") + raw);
      return entry && entry->isVisible() && entry->height() > 0;
    }));
    // The sample's image arrives from a worker and may resize the popover, which moves the menu
    // with its picker: click once the sample is drawn and the menu stands still.
    ASSERT_TRUE(sampleSettled(popover));
    QPointF at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
    ASSERT_TRUE(view.waitFor([&] {
      view.wait(60);
      const QPointF now = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
      double opacity = 1.0;
      for (QQuickItem* item = entry; item; item = item->parentItem()) opacity *= item->opacity();
      const bool still = now == at && opacity == 1.0;
      at = now;
      return still;
    }));
    view.click(entry);
    ASSERT_TRUE(view.waitFor([&] { return !entry->isVisible(); }));
  }
  /// The popover's sample shows its current image (or has given up on one): its size is final.
  bool sampleSettled(QQuickItem* popover) {
    auto* glyph = qobject_cast<CaptionGlyphImage*>(view.item(popover, "captionSampleGlyph"));
    return glyph && view.waitFor([&] { return !glyph->pending(); });
  }
  QQuickItem* openStyleEditor(int i) {
    view.click(in(i, "captionsEditStyleButton"));
    QQuickItem* editor = nullptr;
    EXPECT_TRUE(view.waitFor([&] {
      editor = findItem(view.window().contentItem(), "captionStyleEditor");
      return editor && editor->isVisible();
    }));
    return editor;
  }
};

// A clip with no entries follows the project; the switch stores false and then true (the entry
// stays), and while off the card says so in place of its style row.
TEST_F(CaptionsTuner, TheSwitchStoresOffAndOnAndTheCardSaysWhenCaptionsAreOff) {
  CaptionsEditor editor(1);
  load(editor);
  QQuickItem* toggle = in(0, "captionsToggle");
  EXPECT_TRUE(toggle->property("isOn").toBool());
  EXPECT_EQ(subtitle(0), QString::fromUtf8("Burned-in · word-by-word highlight"));
  EXPECT_EQ(text(0, "captionsStyleLine"), QString::fromUtf8("Project default style"));
  EXPECT_FALSE(in(0, "captionsHeader")->property("dimmed").toBool());
  EXPECT_TRUE(shown(in(0, "captionsStyleRow")));
  EXPECT_FALSE(shown(in(0, "captionsOffHint")));
  EXPECT_EQ(editor.captionsEntry(0), std::nullopt);

  view.click(toggle);
  EXPECT_EQ(editor.captionsEntry(0), std::optional(false));
  EXPECT_FALSE(editor.vm->currentEdit(editor.clip(0)).captionsEnabled);
  ASSERT_TRUE(view.waitFor([&] { return shown(in(0, "captionsOffHint")); }));
  EXPECT_EQ(text(0, "captionsOffHint"), QString::fromUtf8("Captions are off for this clip."));
  EXPECT_FALSE(shown(in(0, "captionsStyleRow")));
  EXPECT_TRUE(in(0, "captionsHeader")->property("dimmed").toBool());
  // The subtitle still says how captions would be drawn, and the switch stays where it was.
  EXPECT_EQ(subtitle(0), QString::fromUtf8("Burned-in · word-by-word highlight"));
  EXPECT_FALSE(toggle->property("isOn").toBool());
  EXPECT_TRUE(toggle->isVisible());

  view.click(toggle);
  EXPECT_EQ(editor.captionsEntry(0), std::optional(true));
  ASSERT_TRUE(view.waitFor([&] { return shown(in(0, "captionsStyleRow")); }));
  EXPECT_FALSE(shown(in(0, "captionsOffHint")));
  EXPECT_FALSE(in(0, "captionsHeader")->property("dimmed").toBool());
}

// "Edit captions" waits for the clip's caption lines: not loaded, or a clip without any, leaves
// it disabled (a click asks for nothing); once lines are loaded it asks for the wording screen.
TEST_F(CaptionsTuner, EditCaptionsIsOnlyOfferedOnceTheClipHasCaptionLines) {
  CaptionsEditor editor(2);
  editor.writeCaptions(0, {"one line", "two lines"});
  load(editor);
  QQuickItem* withLines = in(0, "captionsEditCaptionsButton");
  QQuickItem* withoutLines = in(1, "captionsEditCaptionsButton");

  // The label is drawn faint while disabled: no pixel of it reaches the primary text colour.
  const QColor primary = DSColor::textPrimary.toQColor();
  const QRectF label(0, 0, withLines->width(), withLines->height());
  auto labelIsPrimary = [&](QQuickItem* button) { return colorNear(view.closestIn(button, label, primary), primary, 24); };
  EXPECT_FALSE(withLines->isEnabled());
  EXPECT_FALSE(labelIsPrimary(withLines));
  EXPECT_TRUE(labelIsPrimary(in(0, "captionsEditStyleButton")));
  view.click(withLines);
  EXPECT_EQ(editRequests(), 0);
  EXPECT_TRUE(in(0, "captionsEditStyleButton")->isEnabled());

  editor.vm->loadCaptionCues(editor.id(1));  // no caption file: an empty list
  EXPECT_FALSE(withoutLines->isEnabled());
  view.click(withoutLines);
  EXPECT_EQ(editRequests(), 0);

  editor.vm->loadCaptionCues(editor.id(0));
  ASSERT_TRUE(view.waitFor([&] { return withLines->isEnabled(); }));
  EXPECT_TRUE(labelIsPrimary(withLines));
  view.click(withLines);
  EXPECT_EQ(editRequests(), 1);
  EXPECT_FALSE(withoutLines->isEnabled());
}

// Three clips side by side: one as the project has it, one with captions off, one with its own
// size and edited wording.
TEST_F(CaptionsTuner, TheStyleLineNamesAnOwnSizeAndEditedWording) {
  CaptionsEditor editor(3);
  editor.writeCaptions(2, {"the first line", "the second line"});
  load(editor);
  editor.vm->setCaptionsEnabled(editor.id(1), false);
  editor.vm->setCaptionFontScale(editor.id(2), 1.2);
  ASSERT_TRUE(view.waitFor([&] { return text(2, "captionsStyleLine") == QString::fromUtf8("Bold · Word highlight"); }));
  editor.vm->loadCaptionCues(editor.id(2));
  editor.vm->setCaptionLine(editor.id(2), 1, QStringLiteral("the second line, edited"));
  ASSERT_TRUE(view.waitFor(
      [&] { return text(2, "captionsStyleLine") == QString::fromUtf8("Bold · Word highlight · edited text"); }));
  // Typing the generated words back is no edit.
  editor.vm->setCaptionLine(editor.id(2), 1, QStringLiteral("the second line"));
  ASSERT_TRUE(view.waitFor([&] { return text(2, "captionsStyleLine") == QString::fromUtf8("Bold · Word highlight"); }));
  editor.vm->setCaptionLine(editor.id(2), 0, QStringLiteral("a new first line"));
  ASSERT_TRUE(view.waitFor(
      [&] { return text(2, "captionsStyleLine") == QString::fromUtf8("Bold · Word highlight · edited text"); }));
  EXPECT_EQ(text(0, "captionsStyleLine"), QString::fromUtf8("Project default style"));
  EXPECT_TRUE(shown(in(1, "captionsOffHint")));
  EXPECT_FALSE(in(1, "captionsToggle")->property("isOn").toBool());
  view.wait(800);  // the switches' knobs settle
  view.saveScreenshot("TunerCaptions");
}

// The popover against a project of minimalBottom at 1.4: picking the project's style or sliding
// to the project's size removes the clip's entry, anything else is stored, and "Use project
// default" removes both while the popover stays open. The card follows every write at once.
TEST_F(CaptionsTuner, ThePopoverKeepsOnlyWhatDiffersFromTheProject) {
  RenderSettings settings;
  settings.captionStyle = CaptionStylePreset::minimalBottom;
  settings.captionFontScale = 1.4;
  CaptionsEditor editor(1, settings);
  load(editor);
  QQuickItem* popover = openStyleEditor(0);
  ASSERT_NE(popover, nullptr);
  QQuickItem* slider = view.item(popover, "captionSizeSlider");
  QQuickItem* useDefault = view.item(popover, "captionUseProjectDefault");
  auto sizeLabel = [&] { return view.item(popover, "captionSizeValue")->property("text").toString(); };
  auto line = [&] { return text(0, "captionsStyleLine"); };
  EXPECT_EQ(view.item(popover, "captionStyleTitle")->property("text").toString(), QStringLiteral("CAPTION STYLE"));
  EXPECT_DOUBLE_EQ(popover->width(), 280);
  EXPECT_EQ(sizeLabel(), QString::fromUtf8("1.40×"));
  EXPECT_FALSE(useDefault->isVisible());
  EXPECT_EQ(subtitle(0), QString::fromUtf8("Burned-in · static line"));

  pick(popover, "karaokePerWord");
  EXPECT_EQ(editor.styleEntry(0), std::optional(CaptionStylePreset::karaokePerWord));
  ASSERT_TRUE(view.waitFor([&] { return line() == QString::fromUtf8("Karaoke · Per-word"); }));
  EXPECT_EQ(subtitle(0), QString::fromUtf8("Burned-in · word-by-word fill"));
  EXPECT_TRUE(useDefault->isVisible());
  EXPECT_TRUE(popover->isVisible());

  pick(popover, "minimalBottom");
  EXPECT_EQ(editor.styleEntry(0), std::nullopt);
  ASSERT_TRUE(view.waitFor([&] { return line() == QString::fromUtf8("Project default style"); }));
  EXPECT_FALSE(useDefault->isVisible());

  dragSlider(slider, -40);  // past the left end: 0.7
  EXPECT_EQ(editor.sizeEntry(0), std::optional(0.7));
  ASSERT_TRUE(view.waitFor([&] { return sizeLabel() == QString::fromUtf8("0.70×"); }));
  EXPECT_EQ(line(), QString::fromUtf8("Minimal · Clean"));
  EXPECT_TRUE(useDefault->isVisible());

  dragSlider(slider, slider->width() + 40);  // past the right end: the project's 1.4
  EXPECT_EQ(editor.sizeEntry(0), std::nullopt);
  ASSERT_TRUE(view.waitFor([&] { return line() == QString::fromUtf8("Project default style"); }));
  EXPECT_EQ(sizeLabel(), QString::fromUtf8("1.40×"));
  EXPECT_FALSE(useDefault->isVisible());

  pick(popover, "boldWord");
  dragSlider(slider, -40);
  ASSERT_TRUE(editor.styleEntry(0) && editor.sizeEntry(0));
  ASSERT_TRUE(view.waitFor([&] { return useDefault->isVisible(); }));
  auto* glyph = qobject_cast<CaptionGlyphImage*>(view.item(popover, "captionSampleGlyph"));
  ASSERT_TRUE(view.waitFor([&] { return glyph->ready(); }));
  view.saveScreenshot("CaptionStyleEditor");
  view.click(useDefault);
  EXPECT_EQ(editor.styleEntry(0), std::nullopt);
  EXPECT_EQ(editor.sizeEntry(0), std::nullopt);
  ASSERT_TRUE(view.waitFor([&] { return !useDefault->isVisible(); }));
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(line(), QString::fromUtf8("Project default style"));
  EXPECT_EQ(subtitle(0), QString::fromUtf8("Burned-in · static line"));
  EXPECT_EQ(sizeLabel(), QString::fromUtf8("1.40×"));

  // Closing keeps what was set, and the button opens the popover again.
  pick(popover, "phraseBlock");
  view.key(Qt::Key_Escape);
  ASSERT_TRUE(view.waitFor([&] { return !popover->isVisible(); }));
  EXPECT_EQ(editor.styleEntry(0), std::optional(CaptionStylePreset::phraseBlock));
  EXPECT_EQ(openStyleEditor(0), popover);
}

// The sample is the render engine's tile of the English sample words: the highlighted word is
// drawn in the project's accent for the styles that mark words, and nothing is for the others.
TEST_F(CaptionsTuner, TheSampleShowsTheAccentOnlyForStylesThatMarkAWord) {
  RenderSettings settings;
  settings.accentPalette = AccentPalette::gold();
  CaptionsEditor editor(1, settings);
  load(editor);
  QQuickItem* popover = openStyleEditor(0);
  ASSERT_NE(popover, nullptr);
  auto* glyph = qobject_cast<CaptionGlyphImage*>(view.item(popover, "captionSampleGlyph"));
  ASSERT_NE(glyph, nullptr);
  const QColor accent(0xFF, 0xD7, 0x00);
  const struct {
    CaptionStylePreset style;
    bool accented;
  } cases[] = {{CaptionStylePreset::karaokePerWord, true},
               {CaptionStylePreset::minimalBottom, false},
               {CaptionStylePreset::phraseBlock, false},
               {CaptionStylePreset::boldWord, true}};
  for (const auto& c : cases) {
    const QString raw = QString::fromUtf8(platform::toRaw(c.style).data());
    SCOPED_TRACE(raw.toStdString());
    pick(popover, raw);
    ASSERT_TRUE(view.waitFor([&] { return glyph->style() == raw && glyph->ready(); }));
    EXPECT_EQ(glyph->shownText(), QStringLiteral("Your caption looks like this"));
    EXPECT_EQ(glyph->shownHighlight(), c.accented ? QStringLiteral("looks") : QString());
    EXPECT_GT(glyph->width(), 0);
    EXPECT_LE(glyph->width(), 230);
    const QImage frame = view.grab();
    const QRectF area = glyph->mapRectToScene(QRectF(0, 0, glyph->width(), glyph->height()));
    int accentPixels = 0;
    for (double y = area.top(); y < area.bottom(); y += 1) {
      for (double x = area.left(); x < area.right(); x += 1) {
        if (colorNear(ViewHarness::pixelOf(frame, {x, y}), accent, 40)) ++accentPixels;
      }
    }
    if (c.accented) {
      EXPECT_GT(accentPixels, 0);
    } else {
      EXPECT_EQ(accentPixels, 0);
    }
  }
}

}  // namespace
}  // namespace kelvara::testing
