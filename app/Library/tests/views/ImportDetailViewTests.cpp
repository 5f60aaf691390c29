// The import page's QML over a real library: its states, the options card's controls, Analyze
// and what it hands over, and real drops sent through the window system as the desktop sends
// them (text/uri-list), with every kind of file a drop can bring.

#include <gtest/gtest.h>

#include <QImage>
#include <QJSValue>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtGui/qpa/qplatformdrag.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtQml/qqmlextensionplugin.h>


#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Log/Log.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "app/Library/ImportDetailController.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/tests/LibraryServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/ViewHarness.h"

// Plugins linked in statically must be referenced from the executable by this macro, at global
// scope. Without it their types are not registered and "import Kelvara.Library" in load() finds
// nothing.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_LibraryPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

// Member order matters. lib is built first and destroyed last, and view goes before library, so
// the QML tree is gone before the view model its properties point to, and the view model is gone
// before the storage its services use.
class ImportPage : public ::testing::Test {
 protected:
  // The view model exists from the start, so it gets its services here. The controller is created
  // by the QML and has to wait until load() has found it.
  void SetUp() override { library.setServices(libraryServices(lib)); }

  // Wraps the page in a small QML document whose callback records each options map in `handed`.
  // The callback assigns a new array from concat() because changing a var array in place would not
  // notify. Without a video the property is not set at all, so the page keeps its own default.
  // Returns null when the QML fails to load, and controller then stays unset, so tests assert on
  // the result before using it.
  QQuickItem* load(const std::optional<LibraryVideo>& video) {
    QVariantMap props{{"libraryViewModel", QVariant::fromValue(static_cast<QObject*>(&library))}};
    if (video) props["video"] = QVariant::fromValue(LibraryVideoItem{*video});
    QQuickItem* root = view.loadSource(
        "import QtQuick\nimport Kelvara.Library\n"
        "ImportDetailView {\n"
        "  width: 1040; height: 860\n"
        "  property var handed: []\n"
        "  startProcessingCallback: function(options) { handed = handed.concat([options]) }\n"
        "}\n",
        props);
    if (!root) return nullptr;
    controller = qobject_cast<ImportDetailController*>(view.object("importDetailController"));
    // Page and view model get services over the same scratch library, so what one writes the other
    // can read.
    controller->setServices(libraryServices(lib));
    return root;
  }

  ScratchLibrary lib;
  LibraryViewModel library;
  ViewHarness view{{1040, 860}};
  // Not owned: it belongs to the loaded page. Null until load() succeeds.
  ImportDetailController* controller = nullptr;
};

TEST_F(ImportPage, WithoutAVideoItShowsTheDropZoneThatLightsUpUnderADrag) {
  ASSERT_TRUE(load(std::nullopt));
  EXPECT_TRUE(view.item("dropZone")->isVisible());
  EXPECT_FALSE(view.item("metadataPanel")->isVisible());
  EXPECT_EQ(view.item("importTitle")->property("text").toString(), QStringLiteral("Import a video"));
  EXPECT_EQ(view.item("dropZoneTitle")->property("text").toString(), QStringLiteral("Drag video files here"));
  view.saveScreenshot("idle");

  QQuickItem* zone = view.item("dropZone");
  // Sets the zone's own property instead of sending a drag. The wait below shows that the state
  // travels from the zone to the controller, which the title text then reflects.
  zone->setProperty("isActive", true);
  ASSERT_TRUE(view.waitFor([&] { return controller->isDroppingFiles(); }));
  EXPECT_EQ(view.item("dropZoneTitle")->property("text").toString(), QStringLiteral("Drop to import"));
  // The border turns solid accent: its 2-pt edge at the middle of the left side.
  QQuickItem* surface = view.item("dropZoneSurface");
  // x = 0.8 lies inside the border, which covers 0 to 2, and half the height keeps the sample
  // clear of the corners. The colour is compared with a tolerance of 40.
  EXPECT_TRUE(colorNear(view.pixelAt(surface, {0.8, surface->height() / 2}), QColor(20, 184, 166), 40))
      << describe(view.pixelAt(surface, {0.8, surface->height() / 2}));
  view.saveScreenshot("active");
}

TEST_F(ImportPage, WithAVideoItShowsItsFactsOptionsAndCreditLine) {
  const LibraryVideo v = lib.addVideo("Keynote");
  ASSERT_TRUE(load(v));
  EXPECT_FALSE(view.item("dropZone")->isVisible());
  EXPECT_TRUE(view.item("metadataPanel")->isVisible());
  EXPECT_TRUE(view.item("analysisOptionsPanel")->isVisible());
  EXPECT_EQ(view.item("metadataTitle")->property("text").toString(), QStringLiteral("Keynote"));
  EXPECT_EQ(view.item("priceText")->property("text").toString(), QStringLiteral("· this video: 1 credits"));
  EXPECT_EQ(view.item("creditChipText")->property("text").toString(), QStringLiteral("0 credits · top up to analyze"));
  EXPECT_FALSE(view.item("busyNotice")->isVisible());
  EXPECT_EQ(view.item("cancelButton")->property("text").toString(), QStringLiteral("Discard"));
  view.saveScreenshot("video");
}

TEST_F(ImportPage, AnalyzeIsHeldBackWithoutCreditsOrByAnotherRunAndOtherwiseHandsOverTheOptions) {
  const LibraryVideo v = lib.addVideo("Keynote");
  QQuickItem* root = load(v);
  ASSERT_TRUE(root);
  QQuickItem* analyze = view.item("analyzeButton");
  // Signed in but with no balance set, so missing credits are what holds the button back in this
  // first part.
  controller->setSignedIn(true);
  ASSERT_TRUE(view.waitFor([&] { return !analyze->isEnabled(); }));
  EXPECT_DOUBLE_EQ(analyze->opacity(), 0.5);
  EXPECT_EQ(controller->analyzeHelp(), QStringLiteral("Top up credits in Settings"));
  view.click(analyze);
  // Nothing is expected to happen, so there is no condition to wait for. The fixed pause gives a
  // wrongly delivered click time to reach the callback before `handed` is counted.
  view.wait(100);
  EXPECT_EQ(root->property("handed").toList().size(), 0);

  // A balance of 5 removes the first obstacle. What disables the button from here on is the other
  // run named in blockedBy.
  controller->setBalance(5);
  root->setProperty("blockedBy", QStringLiteral("Other talk"));
  ASSERT_TRUE(view.waitFor([&] { return view.item("busyNotice")->isVisible(); }));
  EXPECT_FALSE(analyze->isEnabled());
  EXPECT_EQ(view.item("busyNoticeText")->property("text").toString(),
            QStringLiteral("Analyzing “Other talk” — wait for it to finish before starting a new analysis."));

  // An empty name means no other run, which lifts the block.
  root->setProperty("blockedBy", QString());
  ASSERT_TRUE(view.waitFor([&] { return analyze->isEnabled(); }));
  // One option is moved off its default before the hand-over, so the "none" checked below shows
  // that the options follow the controls and are not a fixed set.
  view.click(view.item("taglineToggle"));
  ASSERT_TRUE(view.waitFor([&] { return !controller->taglineCardEnabled(); }));
  view.click(analyze);
  // A count of exactly 1 also shows that the earlier click on the disabled button was not
  // delivered late.
  ASSERT_TRUE(view.waitFor([&] { return root->property("handed").toList().size() == 1; }));
  const QVariantMap handed = root->property("handed").toList().front().toMap();
  // Comparing whole maps catches a key that the page adds, drops or changes between the controller
  // and the callback.
  EXPECT_EQ(handed, controller->startProcessingOptions());
  EXPECT_EQ(handed.value("taglineCardStyle").toString(), QStringLiteral("none"));
  EXPECT_EQ(handed.value("clipCount").toInt(), 10);
}

TEST_F(ImportPage, CaptionsOffDimsAndDisablesTheStyleGroupOnly) {
  ASSERT_TRUE(load(lib.addVideo("Keynote")));
  QQuickItem* group = view.item("captionStyleGroup");
  EXPECT_DOUBLE_EQ(group->opacity(), 1.0);
  view.click(view.item("captionsToggle"));
  ASSERT_TRUE(view.waitFor([&] { return !controller->captionsEnabled(); }));
  EXPECT_DOUBLE_EQ(group->opacity(), 0.4);
  EXPECT_FALSE(group->isEnabled());
  // The click lands on a size inside the disabled group. The scale must still be 1.0 after the
  // pause, so dimming is more than a visual effect.
  view.click(view.item("captionSize:Large"));
  view.wait(100);
  EXPECT_DOUBLE_EQ(controller->captionFontScale(), 1.0) << "a dimmed control does not react";
  // This toggle lies outside the style group and must stay usable when captions are off.
  EXPECT_TRUE(view.item("hookToggle")->isEnabled());
  view.saveScreenshot("captions-off");
}

TEST_F(ImportPage, TheCaptionStyleIsChosenInTheSharedCaptionStyleMenu) {
  ASSERT_TRUE(load(lib.addVideo("Keynote")));
  QQuickItem* chip = view.item("captionStyleChip");
  EXPECT_EQ(view.item(chip, "pickerLabel")->property("text").toString(), QStringLiteral("Bold · Word highlight"));
  view.grab();
  view.click(chip);
  // The menu is looked up as a plain QObject because a Qt Quick popup is not an item. Its entries
  // are sought from the window's content item further down, since a popup shows its content in the
  // window's overlay and not beneath the chip.
  QObject* menu = view.window().rootObject()->findChild<QObject*>(QStringLiteral("captionStyleMenu"));
  ASSERT_TRUE(menu);
  ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
  QQuickItem* phrase = nullptr;
  // The search is repeated on each poll because the entry may not exist, or not be visible, until
  // the menu has opened and laid itself out.
  ASSERT_TRUE(view.waitFor([&] {
    phrase = findItem(view.window().contentItem(), QStringLiteral("captionStyle:phraseBlock"));
    return phrase && phrase->isVisible();
  }));
  view.click(phrase);
  ASSERT_TRUE(view.waitFor([&] { return controller->selectedCaptionStyle() == CaptionStylePreset::phraseBlock; }));
  EXPECT_EQ(view.item(chip, "pickerLabel")->property("text").toString(), QStringLiteral("Phrase · Block"));
  EXPECT_EQ(controller->startProcessingOptions().value("captionStyle").toString(), QStringLiteral("phraseBlock"));
}

TEST_F(ImportPage, TheCustomDurationFieldTakesAWholeNumberAndKeepsTheOldValueOtherwise) {
  ASSERT_TRUE(load(lib.addVideo("Keynote")));
  QObject* entry = view.window().rootObject()->findChild<QObject*>("customDurationEntry");
  ASSERT_TRUE(entry);
  // Emits the menu entry's signal directly, so the test does not depend on opening the duration
  // menu.
  QMetaObject::invokeMethod(entry, "triggered");
  QQuickItem* field = view.item("customDurationField");
  // Typed keys go to the item with active focus, so being visible is not enough.
  ASSERT_TRUE(view.waitFor([&] { return field->isVisible() && field->hasActiveFocus(); }));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("90"));
  struct Case {
    const char* typed;
    int expected;
  };
  // The cases build on each other and their order matters: "abc" is no number and keeps the 45 set
  // just before it. The last two show the limits: 1000 is cut to 600 and 5 is raised to 30.
  for (const Case c : {Case{"45", 45}, Case{"abc", 45}, Case{"1000", 600}, Case{"5", 30}}) {
    field->forceActiveFocus();
    // Selecting everything makes the typed text replace the old value. Otherwise "45" would be
    // added to the "90" already in the field.
    QMetaObject::invokeMethod(field, "selectAll");
    view.type(QString::fromUtf8(c.typed));
    view.key(Qt::Key_Return);
    ASSERT_TRUE(view.waitFor([&] { return controller->maxClipDurationSeconds() == c.expected; })) << c.typed;
    EXPECT_EQ(field->property("text").toString(), QString::number(c.expected)) << c.typed;
  }
  // Going back to the presets brings the chip back, and it shows the value left by the last case,
  // 30.
  view.click(view.item("choosePresetButton"));
  ASSERT_TRUE(view.waitFor([&] { return view.item("durationChip")->isVisible(); }));
  EXPECT_EQ(view.item("durationChip.text")->property("text").toString(), QStringLiteral("30 s"));
}

// ---- Real drops -------------------------------------------------------------------------------

class ImportDrop : public ImportPage {
 protected:
  // Drags `urls` (as the desktop writes a uri-list) over the zone and drops them there.
  void drop(const QStringList& urls) {
    // The drag event comes first and gets a short turn of the event loop, because a drop area has
    // to accept a drag before it can receive the drop. `data` is a local passed by pointer, so it
    // has to outlive both calls. A uri-list ends each line with CRLF, including the last one.
    QQuickItem* zone = view.item("dropZone");
    const QPoint at = view.toWindow(zone).toPoint();
    QMimeData data;
    data.setData("text/uri-list", (urls.join("\r\n") + "\r\n").toUtf8());
    QWindow* window = &view.window();
    QWindowSystemInterface::handleDrag(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
    view.wait(50);
    QWindowSystemInterface::handleDrop(window, &data, at, Qt::CopyAction, Qt::LeftButton, Qt::NoModifier);
  }

  // Works on copies under the scratch folder, so tests can rename files and change permissions
  // without touching the fixtures. An existing copy of the same name is replaced.
  fs::path copy(const std::string& fixture, const std::string& name) {
    const fs::path to = lib.folder / "in" / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(fixturesDir() / fixture, to, fs::copy_options::overwrite_existing);
    return to;
  }
  static QString url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())).toString(); }

  // Reads the database itself and not the view model's list, so tests can check what was really
  // stored.
  std::vector<LibraryVideoRecord> rows() {
    return lib.database->read([](platform::Database& db) { return LibraryVideoRecord::fetchAll(db); });
  }
  // Names of the entries in the artifacts directory, where each video's folder is named by its id.
  // With the error_code overload a missing directory gives an empty set instead of an exception.
  std::set<std::string> folders() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(lib.artifacts->baseDirectory(), ec)) out.insert(e.path().filename());
    return out;
  }
};

TEST_F(ImportDrop, ThreeDroppedFilesArriveInOrderAsOneImport) {
  if (!fs::exists(fixturesDir() / "codec-h264.mp4")) GTEST_SKIP() << "fixtures missing";
  ASSERT_TRUE(load(std::nullopt));
  const fs::path a = copy("codec-h264.mp4", "a.mp4");
  const fs::path b = copy("container-h264.mkv", "b.mkv");
  const fs::path c = copy("codec-h264.mp4", "c.mp4");
  drop({url(a), url(b), url(c)});
  // Three projects may be listed while the import is still finishing, so the wait also requires
  // isImporting() to be false before the last imported id is read.
  ASSERT_TRUE(view.waitFor([&] { return library.projects().size() == 3 && !library.isImporting(); }, 60000));
  // The first of the three is the one the window selects.
  const auto first = std::find_if(library.projects().begin(), library.projects().end(),
                                  [](const LibraryVideo& v) { return v.title == "a"; });
  // Checked before the iterator is dereferenced. The search goes by title, the file name without
  // its extension, so it assumes nothing about the order of projects().
  ASSERT_NE(first, library.projects().end());
  EXPECT_EQ(library.lastImportedVideoId(), first->id);
}

// The button opens the dialog; a file chosen there and confirmed with the dialog's own Open
// button becomes one library row with its poster.
TEST_F(ImportDrop, AFileChosenInTheDialogBecomesOneRowWithItsPoster) {
  if (!fs::exists(fixturesDir() / "codec-h264.mp4")) GTEST_SKIP() << "fixtures missing";
  ASSERT_TRUE(load(std::nullopt));
  const fs::path chosen = copy("codec-h264.mp4", "chosen.mp4");
  QObject* dialog = view.object("importFileDialog");
  view.click(view.item("browseButton"));
  // Two waits, because the controller's flag and the dialog's visibility are separate states
  // joined by QML. Both must be cleared again at the end.
  ASSERT_TRUE(view.waitFor([&] { return controller->isFileDialogPresented(); }));
  ASSERT_TRUE(view.waitFor([&] { return dialog->property("visible").toBool(); }));

  dialog->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(chosen.parent_path().string())));
  // The dialog's own list entry (named by its file) and Open button, in the popup it shows over
  // the window.
  auto visibleButton = [&](const QString& text) {
    // A std::function lets the lambda call itself. The search is depth first and matches a button
    // by its text or, for a file entry, by fileName. An item without one of these properties
    // yields an empty string, which does not match. Children of an item that does not match are
    // still searched.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      if (item->isVisible() && item->inherits("QQuickAbstractButton") &&
          (item->property("text").toString() == text || item->property("fileName").toString() == text))
        return item;
      for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find(child)) return found;
      }
      return nullptr;
    };
    return find(view.window().contentItem());
  };
  QQuickItem* entry = nullptr;
  ASSERT_TRUE(view.waitFor([&] { return (entry = visibleButton("chosen.mp4")) != nullptr; }));
  view.click(entry);
  QQuickItem* open = nullptr;
  // Open has to be enabled as well as visible, since a click on a disabled button would do nothing
  // and the import would never start.
  ASSERT_TRUE(view.waitFor([&] { return (open = visibleButton("Open")) != nullptr && open->isEnabled(); }));
  view.click(open);

  ASSERT_TRUE(view.waitFor([&] { return library.projects().size() == 1 && !library.isImporting(); }, 60000));
  EXPECT_FALSE(dialog->property("visible").toBool());
  EXPECT_FALSE(controller->isFileDialogPresented());
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(fs::path(stored.front().filePath).filename(), "chosen.mp4");
  const LibraryVideo v = library.projects().front();
  // The stored path is relative to the video's own folder, so the file is opened below as base
  // directory / id / "video_thumb.jpg".
  ASSERT_EQ(v.thumbnailPath, std::optional<std::string>("video_thumb.jpg"));
  const QImage poster(QString::fromStdString((lib.artifacts->baseDirectory() / v.id.uuidString() / "video_thumb.jpg").string()));
  ASSERT_FALSE(poster.isNull());
  // Fitted into 480 × 270, never enlarged (the fixture is smaller).
  EXPECT_LE(poster.width(), 480);
  EXPECT_LE(poster.height(), 270);
}

TEST_F(ImportDrop, AWebLinkIsRefusedWithItsQueryLeftOutOfTheLog) {
  ASSERT_TRUE(load(std::nullopt));
  // Capturing starts before the drop so that no message is missed.
  platform::LogCapture log;
  drop({"https://example.com/talk.mp4?token=secret"});
  // A refused drop adds no project to wait for, so the log line marks the moment when handling is
  // done.
  ASSERT_TRUE(view.waitFor([&] { return log.contains("Drop produced no file URLs from 1 provider(s)"); }));
  EXPECT_TRUE(log.contains("drop item is not a file URL: https://example.com/talk.mp4"));
  EXPECT_FALSE(log.anywhere("secret"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(ImportDrop, ADropOfTenMixedItemsImportsTheGoodFilesAndLogsEachFailure) {
  if (!fs::exists(fixturesDir() / "codec-h264.mp4")) GTEST_SKIP() << "fixtures missing";
  ASSERT_TRUE(load(std::nullopt));
  platform::LogCapture log;
  const fs::path good1 = copy("codec-h264.mp4", "good1.mp4");
  const fs::path good2 = copy("container-h264.mkv", "good2.mkv");
  const fs::path good3 = copy("container-h264.avi", "good3.avi");
  const fs::path slide = copy("slide.png", "slide.png");        // not a video
  const fs::path corrupt = copy("garbage.mp4", "corrupt.mp4");  // not readable media
  const fs::path locked = copy("codec-h264.mp4", "locked.mp4");
  // Takes away every permission, which makes opening fail for an ordinary user but not for root.
  // That is why the row count below may be 3 or 4.
  fs::permissions(locked, fs::perms::none);
  const fs::path vanished = lib.folder / "in" / "vanished.mp4";
  const fs::path folder = lib.folder / "in" / "folder.mp4";
  fs::create_directories(folder);
  // Covers each outcome in one drop: good1 appears twice to cause the duplicate notice, vanished
  // was never created, and folder.mp4 is a directory with a video's extension.
  drop({url(good1), url(slide), url(corrupt), url(locked), url(vanished), url(good1), url(folder),
        "https://example.com/x.mp4", url(good2), url(good3)});
  // isImporting() is also false before the import begins, so the project count is needed to tell
  // "finished" from "not started".
  ASSERT_TRUE(view.waitFor([&] { return !library.isImporting() && library.projects().size() >= 3; }, 60000));
  view.wait(200);

  // The three good files; the locked one too when this process may read any file (root).
  EXPECT_GE(rows().size(), 3u);
  EXPECT_LE(rows().size(), 4u);
  EXPECT_EQ(library.duplicateImportNotice(), std::optional<std::string>("\u201cgood1.mp4\u201d is already in your library."));
  for (const char* name : {"slide.png", "corrupt.mp4", "vanished.mp4", "folder.mp4"}) {
    EXPECT_TRUE(log.contains(std::string("Failed to import ") + name + ": ")) << name;
  }
  // Exactly 3 rows means the locked file was not imported, so its failure must be in the log. With
  // 4 rows it was readable and no message is expected.
  if (rows().size() == 3) {
    EXPECT_TRUE(log.contains("Failed to import locked.mp4: ")) << "the locked file was neither imported nor reported";
  }
  EXPECT_TRUE(log.contains("drop item is not a file URL: https://example.com/x.mp4"));
  // No row without its folder, no folder without its row.
  std::set<std::string> ids;
  // Comparing the two sets for equality checks both directions at once, so a failed import that
  // left its folder behind would show up here.
  for (const auto& r : rows()) ids.insert(r.id);
  EXPECT_EQ(folders(), ids);
}

}  // namespace
}  // namespace kelvara::testing
