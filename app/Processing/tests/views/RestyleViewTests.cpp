// The restyle panel as a real scene over a scratch library: filled from the video's real
// render_settings.json, its controls clicked, and the map Re-render hands to the router; the
// busy state while another video is analysed.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSet>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Style/RenderSettings.h"
#include "app/Foundation/AppServices.h"
#include "app/Library/tests/LibraryServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Drives the restyle panel with real clicks and checks the option map it passes out. The QML scene
// below plays the panel's owner: it feeds in video and blockedBy, and its callbacks record
// hand-overs in handed and count cancels, which the tests read back as properties of the root
// item. A test writes any settings file it needs, loads the scene, then finds items by name, taps
// them and waits for the result.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Processing
Item {
    id: owner
    property var video
    property string blockedBy: ""
    property var handed: []
    property int cancels: 0
    RestyleOptionsPanel {
        anchors.fill: parent
        video: owner.video
        blockedBy: owner.blockedBy
        cancelCallback: function() { owner.cancels += 1 }
        restyleCallback: function(options) { owner.handed = owner.handed.concat([options]) }
    }
}
)";

// Gives each test its own scratch library, video and window; gtest builds a new fixture per test,
// so no hand-overs or settings carry over.
class ProcessingRestylePanel : public ::testing::Test {
 protected:
  // Registers the services and marks the registry ready before the scene is created, so the panel
  // can find them while it is built. Any settings file has to be written before this call. Without
  // an argument blockedBy is empty, which leaves Re-render enabled.
  void load(const QString& blockedBy = {}) {
    AppServices& registry = AppServices::of(*view.window().engine());
    registry.provide(libraryServices(lib));
    registry.markReady();
    root = view.loadSource(scene, {{"video", QVariant::fromValue(LibraryVideoItem{v})}, {"blockedBy", blockedBy}});
    ASSERT_NE(root, nullptr);
  }
  QQuickItem* find(const QString& name) const { return findItem(view.window().contentItem(), name); }
  // A missing item and a hidden one both read as not shown; isVisible() is also false when a
  // parent is hidden.
  bool shows(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible();
  }
  // The picker must exist. The search starts at the picker because its label's name, pickerLabel,
  // is shared between pickers.
  QString label(const char* picker) const {
    return findItem(find(QString::fromLatin1(picker)), "pickerLabel")->property("text").toString();
  }
  // Empty until the first hand-over, so back() is not called on an empty list and a comparison
  // simply fails.
  QVariantMap lastHanded() const {
    const QVariantList handed = root->property("handed").toList();
    return handed.isEmpty() ? QVariantMap() : handed.back().toMap();
  }
  /// Clicks the item where the next frame draws it (positioners place their children at polish).
  void tap(QQuickItem* item) {
    view.grab();
    view.click(item);
  }
  // Chooses a menu entry in stages: menu opened, entry visible, entry gone again. The last wait
  // keeps a later tap from landing on a menu that is still closing. ASSERT_TRUE needs a void
  // function, and a failure ends pick() but not the calling test.
  void pick(const char* picker, const QString& item) {
    tap(find(QString::fromLatin1(picker)));
    // The menu's name is the picker's plus Menu, such as captionStylePickerMenu.
    QObject* menu = root->findChild<QObject*>(QString::fromLatin1(picker) + "Menu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); })) << "menu " << picker;
    ASSERT_TRUE(view.waitFor([&] { return shows(item); })) << item.toStdString();
    tap(find(item));
    ASSERT_TRUE(view.waitFor([&] { return !shows(item); }));
  }

  ScratchLibrary lib;
  // Must stay below lib, whose addVideo() its initializer calls: members are built in declaration
  // order.
  const LibraryVideo v = lib.addVideo("Keynote");
  mutable ViewHarness view{{1000, 760}};
  QQuickItem* root = nullptr;
};

TEST_F(ProcessingRestylePanel, OpensWithTheProjectsLookAndHandsTheExactOptions) {
  // The styles, the hook switch and both sizes differ from the defaults expected in the other
  // test, so a panel that ignored the file would fail here.
  RenderSettings look;
  look.captionStyle = CaptionStylePreset::karaokePerWord;
  look.taglineCardStyle = TaglineCardStylePreset::none;
  look.coldOpenEnabled = false;
  look.watermarkText = "@keynote";
  look.captionFontScale = 1.2;
  look.taglineCardFontScale = 0.85;
  lib.artifacts->write(look, ArtifactStore::FileName::renderSettings, v.id);
  load();

  // Waits for the stored style to show before the checks below, which read the filled controls
  // without waiting.
  ASSERT_TRUE(view.waitFor([&] { return label("captionStylePicker") == QStringLiteral("Karaoke · Per-word"); }));
  EXPECT_EQ(find("captionSizeValue")->property("text").toString(), QStringLiteral("1.20×"));
  EXPECT_FALSE(find("hookToggle")->property("isOn").toBool());
  EXPECT_FALSE(find("taglineToggle")->property("isOn").toBool());
  EXPECT_FALSE(shows("taglineStylePicker")) << "the card is off, so its style and size are hidden";
  EXPECT_TRUE(find("reRenderButton")->isEnabled());
  EXPECT_FALSE(shows("busyNotice"));
  view.saveScreenshot("prefilled");

  tap(find("reRenderButton"));
  // The stored taglineCardFontScale of 0.85 goes out under the key taglineFontScale, even while
  // the card style is none.
  const QVariantMap expected{{"captionStyle", "karaokePerWord"}, {"taglineCardStyle", "none"},
                             {"coldOpenEnabled", false},        {"watermarkText", ""},
                             {"captionFontScale", 1.2},         {"taglineFontScale", 0.85}};
  EXPECT_EQ(lastHanded(), expected) << "no watermark, even though the project had one";
  // Exactly the keys the router reads for a restyle.
  const QVariantMap handed = lastHanded();
  EXPECT_EQ(QSet<QString>(handed.keyBegin(), handed.keyEnd()),
            (QSet<QString>{"captionStyle", "taglineCardStyle", "coldOpenEnabled", "watermarkText", "captionFontScale",
                           "taglineFontScale"}));

  // The card switched on starts from the white title card; a picked style and the hook go along.
  tap(find("taglineToggle"));
  ASSERT_TRUE(view.waitFor([&] { return shows("taglineStylePicker"); }));
  EXPECT_EQ(label("taglineStylePicker"), QStringLiteral("Title Card · White"));
  // The stored size survived the card being off.
  EXPECT_EQ(find("taglineSizeValue")->property("text").toString(), QStringLiteral("0.85×"));
  // The part of the entry's name after the colon is the value the map carries at the next
  // hand-over.
  pick("taglineStylePicker", QStringLiteral("taglineStyle:stickerBouncy"));
  EXPECT_EQ(label("taglineStylePicker"), QStringLiteral("Sticker · Accent"));
  pick("captionStylePicker", QStringLiteral("captionStyle:minimalBottom"));
  tap(find("hookToggle"));
  tap(find("reRenderButton"));
  EXPECT_EQ(lastHanded().value("taglineCardStyle").toString(), QStringLiteral("stickerBouncy"));
  EXPECT_EQ(lastHanded().value("captionStyle").toString(), QStringLiteral("minimalBottom"));
  EXPECT_TRUE(lastHanded().value("coldOpenEnabled").toBool());

  // Off again: none, whatever the menu showed.
  tap(find("taglineToggle"));
  tap(find("reRenderButton"));
  EXPECT_EQ(lastHanded().value("taglineCardStyle").toString(), QStringLiteral("none"));

  tap(find("restyleCancelButton"));
  EXPECT_EQ(root->property("cancels").toInt(), 1);
  // Reads the file back after three hand-overs, the last two with minimalBottom, and still finds
  // the style written at the start.
  EXPECT_EQ(lib.artifacts->read<RenderSettings>(ArtifactStore::FileName::renderSettings, v.id).captionStyle,
            CaptionStylePreset::karaokePerWord)
      << "the panel never writes the project's look";
}

TEST_F(ProcessingRestylePanel, WhileAnotherVideoIsAnalysedReRenderIsDisabledWithTheReason) {
  load(QStringLiteral("Interview"));
  // Kept for the whole test: this same item must go from disabled to enabled when the block ends.
  QQuickItem* reRender = find("reRenderButton");
  ASSERT_TRUE(reRender);
  EXPECT_FALSE(reRender->isEnabled());
  EXPECT_DOUBLE_EQ(reRender->opacity(), 0.5);
  ASSERT_TRUE(shows("busyNotice"));
  EXPECT_EQ(find("busyNoticeText")->property("text").toString(),
            QStringLiteral("Analyzing “Interview” — wait for it to finish before starting a new analysis."));
  EXPECT_EQ(root->findChild<QObject*>("restyleController")->property("reRenderHelp").toString(),
            QStringLiteral("Another video is being analyzed — wait for it to finish"));
  view.saveScreenshot("blocked");
  tap(reRender);
  EXPECT_TRUE(root->property("handed").toList().isEmpty()) << "a disabled Re-render hands nothing";
  tap(find("restyleCancelButton"));
  EXPECT_EQ(root->property("cancels").toInt(), 1) << "Cancel stays available";

  // The other analysis ends: available without leaving the panel, with the defaults (no file).
  root->setProperty("blockedBy", QString());
  // The cleared value reaches the panel through the scene's blockedBy binding, with no reload.
  ASSERT_TRUE(view.waitFor([&] { return reRender->isEnabled(); }));
  EXPECT_DOUBLE_EQ(reRender->opacity(), 1.0);
  EXPECT_FALSE(shows("busyNotice"));
  EXPECT_EQ(root->findChild<QObject*>("restyleController")->property("reRenderHelp").toString(), QString());
  tap(reRender);
  const QVariantMap expected{{"captionStyle", "boldWord"},   {"taglineCardStyle", "titleCardWhite"},
                             {"coldOpenEnabled", true},      {"watermarkText", ""},
                             {"captionFontScale", 1.0},      {"taglineFontScale", 1.0}};
  EXPECT_EQ(lastHanded(), expected);
}

}  // namespace
}  // namespace kelvara::testing
