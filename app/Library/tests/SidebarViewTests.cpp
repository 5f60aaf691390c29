// The library sidebar as a scene over a real library: videos imported from real media (real
// posters) beside one without a poster, the real container's account state, and the window's
// navigation model. Rows and their texts, the filter, selection by pointer and keyboard, the
// context menu's actions, the delete alert deleting for real and telling a refusal, the
// duplicate notice, and the collapsed rail.

#include <gtest/gtest.h>

#include <QPointer>

#include <QImage>
#include <QRegularExpression>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/DesignSystem/ThumbFramePainter.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/tests/LibraryServices.h"
#include "app/Shell/MainNavigationModel.h"
#include "app/tests/InstalledContainer.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/ViewHarness.h"

// Runs the real sidebar QML in a window and checks both what it draws and what the models behind
// it hold. A test first fills the library with seed or loadEpisodes, then load installs the app
// container in the engine and builds the scene around the navigation and library models. Input
// goes in as pointer and key events or as changes to a model, and results are read back from items
// found by objectName, from pixels, from the models and from the notifications the fixture
// records. Much of the view settles over later frames, so most checks of it poll with waitFor; a
// check without a wait often means that the change has to be immediate.
Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_LibraryPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

// Both model properties start out null and are filled by the initial properties passed to
// loadSource, so the view also has to stand a missing library. The frame takes its width from the
// navigation model, which is how the tests see the column (248) and the rail (56). The footer
// reads App, so the container has to be installed in the engine before this is loaded.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Shell
import Kelvara.Account
import Kelvara.Library

Item {
    id: scene
    width: 420
    height: 640
    property QtObject nav: null
    property QtObject library: null
    Item {
        objectName: "frame"
        width: scene.nav ? scene.nav.sidebarWidth : 248
        height: parent.height
        clip: true
        SidebarView {
            anchors.fill: parent
            navigation: scene.nav
            libraryViewModel: scene.library
            footer: Component {
                AccountFooter {
                    entitlement: App.entitlement
                    isSignedIn: App.isSignedIn
                }
            }
        }
    }
}
)";

// One notification as it looked at the moment it was posted. The selection is copied inside the
// handler, so a test can tell "selected, then posted" from "posted, then selected", which the
// final state alone would not show.
struct Posted {
  QString name;
  // Optional, because the info of a notification need not name a video.
  std::optional<VideoID> videoId;
  QString selectedThen;
};

class SidebarView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Posters live under the default artifact folder, where the rows look for them.
    lib.artifacts = std::make_shared<const ArtifactStore>();
    // Comes after the artifact store is replaced, so the services are made from the library with
    // the store that the rows will read.
    model.setServices(libraryServices(lib));
    // The default center is shared by the whole process. With the receiver as context the
    // connection ends with the fixture, so the center does not go on calling into a finished test.
    QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted, &receiver,
                     [this](const QString& name, const QVariant&, const QVariantMap& info) {
                       posted.push_back({name, app_notification::videoId(info), navigation.selectedVideoId()});
                     });
  }

  // The library: three imported copies of real media (with posters) and one row without a poster.
  bool seed() {
    // One fixture file serves for all three imports: each copy has its own name, and the name
    // becomes the title. The row without a poster is added first and the copies follow in the
    // order of the loop, so the list, newest first, reads Panel, Interview with Ada, Keynote day
    // one, Plain notes. The keyboard tests rely on that order, and the duplicate test relies on
    // files[0] being the keynote.
    const fs::path source = fixturesDir() / "codec-h264.mp4";
    if (!fs::exists(source)) return false;
    plain = lib.addVideo("Plain notes");
    for (const char* name : {"Keynote day one", "Interview with Ada", "Panel"}) files.push_back(copy(source, name));
    import(files);
    return model.projects().size() == 4;
  }
  // Puts the copy in an "in" folder inside the scratch library's own folder, so the imports work
  // on files that belong to this test and the shared fixture is left alone.
  fs::path copy(const fs::path& source, const std::string& name) {
    const fs::path to = lib.folder / "in" / (name + ".mp4");
    fs::create_directories(to.parent_path());
    fs::copy_file(source, to, fs::copy_options::overwrite_existing);
    return to;
  }
  // Turns the asynchronous import into a blocking step: the callback sets a local flag and waitFor
  // polls for it for up to 60 seconds, as real media is read here. The callback refers to that
  // local, so the wait has to stay in this function.
  void import(const std::vector<fs::path>& paths) {
    bool done = false;
    model.importVideos(paths, [&] { done = true; });
    ASSERT_TRUE(view.waitFor([&] { return done; }, 60000));
  }
  // Returns a reference into the model's own list, so take a copy before anything that changes the
  // library, such as a delete or an import. An unknown title records a failure and falls back to
  // the first video, which needs a library that is not empty.
  const LibraryVideo& video(const std::string& title) const {
    for (const auto& v : model.projects()) {
      if (v.title == title) return v;
    }
    ADD_FAILURE() << "no video " << title;
    return model.projects().front();
  }
  // The one text form of an id that the navigation model's selection, the row names and the
  // controller's arguments share.
  static QString idText(const LibraryVideo& v) { return QString::fromStdString(v.id.uuidString()); }

  // The order matters: the container goes into the engine before the scene that reads it is
  // created. The models are passed as plain QObject pointers, the type the scene's two properties
  // are declared with.
  void load() {
    ASSERT_TRUE(app.installIn(*view.window().engine()));
    ASSERT_NE(view.loadSource(scene, {{"nav", QVariant::fromValue(static_cast<QObject*>(&navigation))},
                                      {"library", QVariant::fromValue(static_cast<QObject*>(&model))}}),
              nullptr);
    // Shortcuts (the toggle's, a popup's Escape) answer in the focused window only.
    view.window().requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view.window()));
  }
  // A library of "Episode 1" to "Episode <count>" (no posters), shown.
  void loadEpisodes(int count) {
    // The titles are chosen for filtering by prefix: "Episode 1" matches 1 and 10 to 19, eleven
    // rows, once the count reaches 19.
    for (int i = 1; i <= count; ++i) lib.addVideo("Episode " + std::to_string(i));
    bool loaded = false;
    // The rows were written to the library behind the model's back, so it has to read them. The
    // wait asks for both the callback and the full count before the view is built.
    model.loadProjects([&] { loaded = true; });
    ASSERT_TRUE(view.waitFor([&] { return loaded && model.projects().size() == static_cast<std::size_t>(count); }));
    load();
  }
  // Shown, and `title`'s row clicked, which selects it.
  void loadAndSelect(const std::string& title, LibraryVideo& selected) {
    // Hands the video back through a parameter because a function that uses ASSERT must return
    // void. A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    load();
    selected = video(title);
    view.click(row(selected));
    ASSERT_EQ(navigation.selectedVideoId(), idText(selected));
  }
  QQuickItem* find(const QString& name) const { return findItem(view.root(), name); }
  // Every row the list holds: those it shows and those it keeps hidden for reuse.
  QList<QQuickItem*> rowItems() const {
    // The rows are children of the list's content item, next to whatever else the list keeps
    // there, so they are picked out by the prefix of their names.
    QList<QQuickItem*> rows;
    for (QQuickItem* item : view.item("sidebarVideos")->property("contentItem").value<QQuickItem*>()->childItems()) {
      if (item->objectName().startsWith("sidebarVideo:")) rows.append(item);
    }
    return rows;
  }
  // The row showing `v`: a row the list keeps hidden for reuse shows nothing.
  QQuickItem* row(const LibraryVideo& v) const {
    for (QQuickItem* item : rowItems()) {
      // The name alone is not enough: a row set aside for reuse can still carry the id of the
      // video it last showed, so it must be visible too.
      if (item->objectName() == QStringLiteral("sidebarVideo:") + idText(v) && item->isVisible()) return item;
    }
    return nullptr;
  }
  QString textOf(QQuickItem* within, const char* name) const {
    return view.item(within, QString::fromLatin1(name))->property("text").toString();
  }
  // Titles of the list's rows from top to bottom.
  QStringList shownTitles() const {
    // Child items do not come in the order they appear on screen, least of all once rows are
    // reused, so the visible ones are sorted by their y position.
    QList<QQuickItem*> rows = rowItems();
    rows.removeIf([](QQuickItem* item) { return !item->isVisible(); });
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QStringList titles;
    for (QQuickItem* r : rows) titles.append(textOf(r, "rowTitle"));
    return titles;
  }
  // Gives null until the alert reports itself opened, so callers can poll it inside waitFor and
  // get the item as soon as it can be used. A missing alert, a closed one and a missing child all
  // look the same to the caller.
  QQuickItem* visiblePopupItem(const char* alertName, const char* child) const {
    // Alerts are popups: their content lies in the window's overlay.
    QObject* alert = view.object(QString::fromLatin1(alertName));
    if (!alert || !alert->property("opened").toBool()) return nullptr;
    auto* content = alert->property("contentItem").value<QQuickItem*>();
    return content ? findItem(content, QString::fromLatin1(child)) : nullptr;
  }
  // A button of an open alert, clicked once the popup has been laid out in a frame.
  void clickInAlert(const char* alertName, const char* child) {
    ASSERT_TRUE(view.waitFor([&] { return visiblePopupItem(alertName, child) != nullptr; })) << alertName << " " << child;
    view.grab();
    view.click(visiblePopupItem(alertName, child));
  }
  void rightClick(QQuickItem* item) {
    QTest::mouseClick(&view.window(), Qt::RightButton, {}, view.toWindow(item).toPoint());
  }

  // Before the view: the container and the models outlive the engine.
  InstalledContainer app{true};
  ScratchLibrary lib;
  LibraryViewModel model;
  // Attached to the same center the tests post to and record from, which is how a posted
  // openSettings reaches it.
  MainNavigationModel navigation{AppNotificationCenter::defaultCenter()};
  QObject receiver;
  std::vector<Posted> posted;
  std::vector<fs::path> files;
  LibraryVideo plain;
  ViewHarness view{{420, 640}};
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test body would carry on.
#define SEED_OR_SKIP() \
  if (!seed()) GTEST_SKIP() << "fixture missing: codec-h264.mp4"

TEST_F(SidebarView, RowsShowTitleDurationAndPosterOrTheVideosPlaceholder) {
  SEED_OR_SKIP();
  load();
  EXPECT_EQ(shownTitles(), (QStringList{"Panel", "Interview with Ada", "Keynote day one", "Plain notes"}))
      << "newest import first";
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "4");
  EXPECT_EQ(textOf(view.root(), "libraryHeadingLabel"), "LIBRARY");
  EXPECT_EQ(textOf(view.root(), "sidebarImportLabel"), "New Import");
  EXPECT_EQ(textOf(view.root(), "sidebarImportBadge"), "Ctrl+I");
  EXPECT_EQ(view.item("searchPlaceholder")->property("text").toString(), "Filter library");

  QQuickItem* keynote = row(video("Keynote day one"));
  QQuickItem* plainRow = row(plain);
  ASSERT_TRUE(keynote && plainRow);
  EXPECT_EQ(keynote->height(), 44);
  EXPECT_EQ(view.item(keynote, "rowPoster")->width(), 32);
  EXPECT_EQ(textOf(plainRow, "rowDuration"), "10:00");
  const QString imported = textOf(keynote, "rowDuration");
  // The length of the imported videos depends on the fixture, so only the shape is checked,
  // minutes and two digits of seconds, while the row added by hand has a known 10:00.
  EXPECT_TRUE(QRegularExpression("^\\d+:\\d\\d$").match(imported).hasMatch()) << imported.toStdString();

  // The imported videos show their posters; the other its palette's artwork.
  ASSERT_TRUE(view.waitFor([&] { return view.item(keynote, "rowPoster")->property("imageLoaded").toBool(); }));
  QQuickItem* plainPoster = view.item(plainRow, "rowPoster");
  EXPECT_FALSE(plainPoster->property("imageLoaded").toBool());
  ASSERT_TRUE(view.waitFor([&] { return plainPoster->property("placeholderReady").toBool(); }));
  // Paints the expected artwork with the same painter, from inputs derived again from the video's
  // id: the palette by its index, the seed from its hash. This shows that the row derives its look
  // from the id and not from, say, its position in the list.
  ThumbFrameContent content;
  content.picture = ThumbFrameContent::Picture::placeholder;
  for (const ColorToken& c : placeholderPalettes().at(placeholderPaletteIndex(plain.id))) content.palette.push_back(c.toQColor());
  // Keeps the low 32 bits of the hash, so the seed is never negative as a 64-bit number: a hash of
  // 0x100000005 gives 5.
  content.seed = static_cast<std::int64_t>(plain.id.rawValue().stableHash() & 0xFFFFFFFFULL);
  content.cornerRadius = 6;
  QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds arbitrary data, and the rounded corners are not painted, so the image has
  // to be cleared first.
  expected.fill(Qt::transparent);
  {
    // The braces end the painter before the image is read below.
    QPainter p(&expected);
    ThumbFramePainter::paint(p, QRectF(0, 0, 32, 32), content);
  }
  const QImage frame = view.grab();
  int matched = 0;
  // Four points well inside the 32 by 32 square, clear of the corners with their radius of 6. All
  // four have to match, so one chance hit on a similar colour does not pass the test.
  for (const QPointF at : {QPointF(10, 10), QPointF(16, 16), QPointF(22, 20), QPointF(12, 24)}) {
    const QColor shown = ViewHarness::pixelOf(frame, view.toWindow(plainPoster, at));
    matched += colorNear(shown, expected.pixelColor(at.toPoint()), 6) ? 1 : 0;
  }
  EXPECT_EQ(matched, 4) << "the placeholder of the video's own palette";
  // Another palette would not match: the look belongs to the id.
  const std::size_t other = (placeholderPaletteIndex(plain.id) + 1) % 8;
  EXPECT_FALSE(colorNear(ViewHarness::pixelOf(frame, view.toWindow(plainPoster, QPointF(16, 16))),
                         placeholderPalettes().at(other).at(0).toQColor(), 2));
  view.saveCloseUp(plainRow, "placeholder");
}

TEST_F(SidebarView, TheFilterNarrowsTheListAndCountButNeverTheSelection) {
  SEED_OR_SKIP();
  LibraryVideo interview;
  ASSERT_NO_FATAL_FAILURE(loadAndSelect("Interview with Ada", interview));

  // A row the filter keeps keeps its delegate: only the rows it brings back are made.
  const QPointer<QQuickItem> panel = row(video("Panel"));
  ASSERT_TRUE(panel);

  view.click(view.item("searchInput"));
  // "Panel" holds the letters in its middle and "Keynote day one" in its last word; neither
  // "Interview with Ada" nor "Plain notes" has an n directly followed by an e.
  view.type("nE");  // "Panel", "Keynote day one", whatever the case
  EXPECT_EQ(model.searchText(), "nE") << "every keystroke reaches the model";
  ASSERT_TRUE(view.waitFor([&] { return shownTitles() == QStringList{"Panel", "Keynote day one"}; }))
      << shownTitles().join(", ").toStdString();
  EXPECT_TRUE(panel && row(video("Panel")) == panel.data()) << "the kept row was made anew";
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "2");
  EXPECT_FALSE(view.item("searchPlaceholder")->isVisible());
  EXPECT_EQ(navigation.selectedVideoId(), idText(interview)) << "hidden, still selected";

  view.type("zzz");
  ASSERT_TRUE(view.waitFor([&] { return shownTitles().isEmpty(); }));
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "0");

  // Five presses undo the two typings together: "nE" and "zzz" make five characters.
  for (int i = 0; i < 5; ++i) view.key(Qt::Key_Backspace);
  EXPECT_EQ(model.searchText(), "");
  EXPECT_TRUE(view.item("searchPlaceholder")->isVisible());
  ASSERT_TRUE(view.waitFor([&] { return shownTitles().size() == 4; }));
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "4");
  EXPECT_EQ(shownTitles(), (QStringList{"Panel", "Interview with Ada", "Keynote day one", "Plain notes"}));
}

// Rows the filter drops are kept for the next ones it brings in: a row given to another video
// shows that video's title, duration and poster, and its selection, at once (no fade from the
// look it had for the last one).
TEST_F(SidebarView, ARowTakenBackForAnotherVideoShowsThatVideoAtOnce) {
  SEED_OR_SKIP();
  LibraryVideo interview;
  ASSERT_NO_FATAL_FAILURE(loadAndSelect("Interview with Ada", interview));
  QQuickItem* selectedRow = row(interview);
  // Waits until the bar is fully opaque. A row that later lost its selection by fading would then
  // start from 1 and show a value above 0 in the checks below.
  ASSERT_TRUE(view.waitFor([&] { return view.item(selectedRow, "rowSelectionBar")->opacity() == 1; }));
  // Notes which video each row item was showing before the filter changed, so that a reused item
  // can be recognised by its address.
  std::map<QQuickItem*, QString> madeFor;
  for (const auto& v : model.projects()) madeFor[row(v)] = idText(v);

  // Filters in two steps with almost nothing in common: "Plain" leaves one row and sets the other
  // three aside, then "ne" drops that one and needs two others, which the list can serve from the
  // rows set aside.
  model.setSearchText("Plain");
  ASSERT_TRUE(view.waitFor([&] { return shownTitles() == QStringList{"Plain notes"}; }));
  model.setSearchText("ne");
  ASSERT_TRUE(view.waitFor([&] { return shownTitles() == QStringList{"Panel", "Keynote day one"}; }))
      << shownTitles().join(", ").toStdString();

  int takenBack = 0;
  for (const char* title : {"Panel", "Keynote day one"}) {
    SCOPED_TRACE(title);
    const LibraryVideo& v = video(title);
    QQuickItem* r = row(v);
    ASSERT_TRUE(r);
    const auto before = madeFor.find(r);
    // Counts only items that existed before and showed another video then. An item that happens to
    // return to its own video proves nothing about reuse, so it is left out, and one real change
    // of video is enough for the check after the loop.
    if (before != madeFor.end() && before->second != idText(v)) ++takenBack;
    EXPECT_EQ(textOf(r, "rowTitle"), QString::fromStdString(v.title));
    const QVariantMap shown = r->property("video").toMap();
    EXPECT_EQ(shown.value("id").toString(), idText(v));
    EXPECT_EQ(textOf(r, "rowDuration"), shown.value("duration").toString());
    QQuickItem* poster = view.item(r, "rowPoster");
    EXPECT_EQ(poster->property("imagePath").toUrl(), shown.value("poster").toUrl());
    EXPECT_FALSE(poster->property("imagePath").toUrl().isEmpty()) << "an imported video's poster";
    EXPECT_TRUE(view.waitFor([&] { return poster->property("imageLoaded").toBool(); })) << "its own poster shows";
    // Read without a wait on purpose: a fade out would still be above 0 here, at least on the item
    // that was the selected row.
    EXPECT_EQ(view.item(r, "rowSelectionBar")->opacity(), 0) << "not selected, at once";
    EXPECT_EQ(view.item(r, "rowSelectedFill")->opacity(), 0);
  }
  EXPECT_GE(takenBack, 1) << "each row was made anew";
  view.saveCloseUp(view.item("sidebarVideos"), "rows-taken-back");
}

// Once the filter has changed the rows, nothing moves: the window stops drawing. (The list's
// default highlight once chased its current row forever after a clear, a frame every few ms.)
TEST_F(SidebarView, AfterTheFilterChangesTheRowsTheWindowFallsIdle) {
  // More rows than the list shows, so a filter brings rows in above the ones it keeps (fewer
  // than a screenful and a half: one at a time).
  loadEpisodes(40);
  int frames = 0;
  QObject::connect(&view.window(), &QQuickWindow::frameSwapped, &receiver, [&] { ++frames; });
  // Each text keeps eleven of the forty rows, for example 2 and 20 to 29, and each clear brings
  // the rest back around them, so the list has to insert above rows it kept, twice.
  for (const char* text : {"Episode 1", "", "Episode 2", ""}) {
    model.setSearchText(QString::fromLatin1(text));
    QTest::qWait(150);
  }
  QTest::qWait(400);  // any fade under way ends
  const int before = frames;
  QTest::qWait(500);
  // One late frame is allowed. An animation still running would draw many more in half a second.
  EXPECT_LE(frames - before, 1) << "frames drawn while nothing changed";
}

// Clearing the filter brings a screenful of rows back in above the few it kept: the list takes
// back the rows it had made (set aside while filtered) instead of making a screenful anew.
TEST_F(SidebarView, ClearingTheFilterTakesBackTheRowsItHadInsteadOfMakingNewOnes) {
  loadEpisodes(60);
  QQuickItem* list = view.item("sidebarVideos");
  // Filled at each stage, before and during the filter, so that a row seen after the clear can be
  // checked against all the items noted so far.
  std::set<QQuickItem*> made;  // every row the list has had
  auto note = [&] {
    for (QQuickItem* item : rowItems()) made.insert(item);
  };
  // More than eleven rows have to be present first, as eleven is what the filter leaves: the same
  // condition after the clear then shows that rows really came back.
  ASSERT_TRUE(view.waitFor([&] { return shownTitles().size() > 11; }));
  view.grab();
  note();
  model.setSearchText("Episode 1");
  ASSERT_TRUE(view.waitFor([&] { return shownTitles().size() == 11; })) << shownTitles().join(", ").toStdString();
  view.grab();
  note();
  model.setSearchText("");
  ASSERT_TRUE(view.waitFor([&] { return shownTitles().size() > 11; }));
  view.grab();
  // The top is read from the list and not taken as 0, because a list view that inserts rows above
  // the ones it kept may move its origin.
  const double top = list->property("contentY").toDouble();
  int inView = 0;
  for (QQuickItem* item : rowItems()) {
    if (!item->isVisible()) continue;
    // Skips rows wholly outside the view, including one that only touches its edge. With the top
    // at 0, a row 44 high at y -44 ends exactly at 0 and is left out. Rows kept ready beyond the
    // edges may be new without failing the test.
    if (item->y() + item->height() <= top || item->y() >= top + list->height()) continue;
    ++inView;
    EXPECT_TRUE(made.contains(item)) << "made anew: " << textOf(item, "rowTitle").toStdString();
  }
  // Without a minimum the loop would also pass on an empty list.
  EXPECT_GE(inView, 10) << "a screenful looked at";
  EXPECT_EQ(shownTitles().front(), QString::fromStdString(model.filteredProjects().front().title)) << "from the top";
}

TEST_F(SidebarView, ClicksAndArrowKeysSelectAndTheSelectedRowIsHighlighted) {
  SEED_OR_SKIP();
  load();
  const LibraryVideo interview = video("Interview with Ada");
  const LibraryVideo keynote = video("Keynote day one");
  QQuickItem* interviewRow = row(interview);
  view.click(interviewRow);
  EXPECT_EQ(navigation.selectedVideoId(), idText(interview));

  // The accent bar just left of the row, in the list's inset; the row's fill is accent-soft.
  QQuickItem* bar = view.item(interviewRow, "rowSelectionBar");
  ASSERT_TRUE(view.waitFor([&] { return bar->opacity() == 1; }));
  // The click left the pointer on the row, and its hover look would mix with the selection fill.
  // The wait lets that fade end before pixels are read.
  view.hoverAway();
  view.wait(400);
  EXPECT_TRUE(colorNear(view.pixelAt(bar, {1.5, bar->height() / 2}), DSColor::accent.toQColor(), 4))
      << describe(view.pixelAt(bar, {1.5, bar->height() / 2}));
  // Close to the top right corner, away from the poster and the texts, so only the fill is
  // sampled.
  const QColor fill = view.pixelAt(interviewRow, {interviewRow->width() - 4, 4});
  EXPECT_GT(fill.green(), fill.red() + 8) << "accent-tinted: " << describe(fill);
  const QColor unselected = view.pixelAt(row(keynote), {row(keynote)->width() - 4, 4});
  EXPECT_LT(unselected.green(), fill.green()) << describe(unselected);
  view.saveScreenshot("selected");

  // From the interview the arrows walk down the list: keynote, plain notes, then no further; one
  // step up lands on the keynote again.
  view.key(Qt::Key_Down);
  EXPECT_EQ(navigation.selectedVideoId(), idText(keynote));
  view.key(Qt::Key_Down);
  EXPECT_EQ(navigation.selectedVideoId(), idText(plain));
  view.key(Qt::Key_Down);
  EXPECT_EQ(navigation.selectedVideoId(), idText(plain)) << "held at the last row";
  view.key(Qt::Key_Up);
  EXPECT_EQ(navigation.selectedVideoId(), idText(keynote));

  // Clicking the selected row again writes it again, which closes the settings panel.
  AppNotificationCenter::defaultCenter().post(app_notification::openSettings);
  ASSERT_TRUE(navigation.showSettings());
  EXPECT_FALSE(find("sidebarFooter")->property("active").toBool()) << "no account footer while the panel is open";
  view.click(row(keynote));
  EXPECT_FALSE(navigation.showSettings());
  EXPECT_EQ(navigation.selectedVideoId(), idText(keynote));
  EXPECT_TRUE(view.waitFor([&] { return find("footerSignIn") != nullptr; })) << "the footer is back";
}

// Opens a row's menu and chooses an entry. An opened menu of Qt Quick Controls 6.4 now and then
// leaves a texture behind for the leak check of the offscreen run: menus open in the GL run.
TEST_F(SidebarView, TheContextMenuReanalyzesRestylesAndDeletesThroughTheAlert) {
  if (viewBackend() != ViewBackend::gl) GTEST_SKIP() << "opened in the GL run";
  SEED_OR_SKIP();
  load();
  const LibraryVideo panel = video("Panel");
  const LibraryVideo keynote = video("Keynote day one");
  QObject* menu = view.object("sidebarMenu");
  ASSERT_TRUE(menu);
  // Runs the whole path of a person's choice: right click, wait for the menu, click the entry,
  // wait for it to close. Waiting for the close matters, because a menu still up would take the
  // next right click.
  auto choose = [&](const LibraryVideo& v, const char* entry) {
    rightClick(row(v));
    EXPECT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    // Searched from the window's root, since a popup's content lies in the overlay and not under
    // the sidebar.
    QQuickItem* item = findItem(content->window()->contentItem(), QString::fromLatin1(entry));
    ASSERT_TRUE(item) << entry;
    view.click(item);
    EXPECT_TRUE(view.waitFor([&] { return !menu->property("visible").toBool(); }));
  };

  rightClick(row(panel));
  ASSERT_TRUE(view.waitFor([&] { return menu->property("opened").toBool(); }));
  QQuickItem* overlay = view.window().contentItem();
  EXPECT_EQ(findItem(overlay, "menuReanalyze")->property("text").toString(), QStringLiteral("Re-analyze\u2026"));
  EXPECT_EQ(findItem(overlay, "menuRestyle")->property("text").toString(), QStringLiteral("Restyle\u2026"));
  EXPECT_EQ(findItem(overlay, "menuDelete")->property("text").toString(), QStringLiteral("Delete"));
  view.wait(300);
  view.saveScreenshot("menu");
  view.key(Qt::Key_Escape);
  ASSERT_TRUE(view.waitFor([&] { return !menu->property("visible").toBool(); }));

  // Drops whatever the import and the loading posted, so the two entries below are exactly the two
  // choices.
  posted.clear();
  choose(panel, "menuReanalyze");
  choose(keynote, "menuRestyle");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].name, "reanalyzeVideo");
  EXPECT_EQ(posted[0].videoId, panel.id);
  EXPECT_EQ(posted[0].selectedThen, idText(panel)) << "selected first";
  EXPECT_EQ(posted[1].name, "restyleVideo");
  EXPECT_EQ(posted[1].videoId, keynote.id);
  EXPECT_EQ(posted[1].selectedThen, idText(keynote));

  // Delete: the alert names the video; Delete removes the row and the folder.
  const fs::path folder = ArtifactStore().directory(keynote.id);
  ASSERT_TRUE(fs::exists(folder / "video_thumb.jpg"));
  choose(keynote, "menuDelete");
  QQuickItem* title = nullptr;
  // The assignment inside the condition keeps the item found by the last poll, so it need not be
  // looked up again.
  ASSERT_TRUE(view.waitFor([&] { return (title = visiblePopupItem("deleteAlert", "sidebarAlertTitle")) != nullptr; }));
  EXPECT_EQ(title->property("text").toString(), "Delete Video?");
  EXPECT_EQ(visiblePopupItem("deleteAlert", "sidebarAlertMessage")->property("text").toString(),
            QStringLiteral("This will permanently delete \"Keynote day one\" and all associated artifacts, candidates, "
                           "and processing data."));
  view.wait(300);
  view.saveScreenshot("delete-alert");
  clickInAlert("deleteAlert", "sidebarAlertDestructive");
  ASSERT_TRUE(view.waitFor([&] { return row(keynote) == nullptr; }));
  EXPECT_FALSE(fs::exists(folder));
  // Asks the database itself, because a row missing from the view would only show that the model
  // dropped it.
  EXPECT_EQ(lib.database->read([&](platform::Database& db) {
    return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM library_videos WHERE id = ?",
                                       {platform::DatabaseValue(keynote.id.uuidString())});
  }),
            0);
  // The keynote is the selected video at this point because choosing Restyle selected it, so the
  // delete has a selection to clear.
  EXPECT_TRUE(view.waitFor([&] { return navigation.selectedVideoId().isEmpty(); })) << "the deleted video was selected";
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "3");
  EXPECT_FALSE(view.object("deleteAlert")->property("visible").toBool());
}

TEST_F(SidebarView, CancellingTheDeleteAlertKeepsTheVideoAndARefusalIsTold) {
  SEED_OR_SKIP();
  load();
  const LibraryVideo panel = video("Panel");
  auto* controller = view.item("sidebarView")->property("controller").value<QObject*>();
  ASSERT_TRUE(controller);
  // The menu's Delete entry (its opening is the GL run's test).
  QMetaObject::invokeMethod(controller, "requestDelete", Q_ARG(QString, idText(panel)));
  ASSERT_TRUE(view.waitFor([&] { return visiblePopupItem("deleteAlert", "sidebarAlertCancel") != nullptr; }));
  clickInAlert("deleteAlert", "sidebarAlertCancel");
  ASSERT_TRUE(view.waitFor([&] { return !view.object("deleteAlert")->property("visible").toBool(); }));
  view.wait(200);
  EXPECT_TRUE(row(panel));
  // The model's flag has to go down with the alert; if it stayed up, the next request for the same
  // alert would not be a change from closed to open.
  EXPECT_FALSE(model.showDeleteConfirmation());

  // While its analysis runs, the delete is refused and the person is told why.
  lib.addJob(panel, JobStatus::running);
  // Selects the video first, so the check after the refusal has a selection that could have been
  // lost.
  view.click(row(panel));
  QMetaObject::invokeMethod(controller, "requestDelete", Q_ARG(QString, idText(panel)));
  ASSERT_TRUE(view.waitFor([&] { return visiblePopupItem("deleteAlert", "sidebarAlertDestructive") != nullptr; }));
  clickInAlert("deleteAlert", "sidebarAlertDestructive");
  QQuickItem* message = nullptr;
  ASSERT_TRUE(view.waitFor([&] { return (message = visiblePopupItem("deleteFailureAlert", "sidebarAlertMessage")) != nullptr; }));
  EXPECT_EQ(message->property("text").toString(),
            QStringLiteral("Its analysis is running. Cancel the analysis before deleting the video."));
  EXPECT_EQ(visiblePopupItem("deleteFailureAlert", "sidebarAlertTitle")->property("text").toString(),
            QStringLiteral("Couldn\u2019t delete this video"));
  view.wait(300);
  view.saveScreenshot("refused");
  EXPECT_TRUE(row(panel)) << "still listed";
  EXPECT_TRUE(fs::exists(ArtifactStore().directory(panel.id) / "video_thumb.jpg"));
  EXPECT_EQ(navigation.selectedVideoId(), idText(panel)) << "still there, still selected";
  clickInAlert("deleteFailureAlert", "sidebarAlertCancel");
  ASSERT_TRUE(view.waitFor([&] { return !view.object("deleteFailureAlert")->property("visible").toBool(); }));
}

TEST_F(SidebarView, EachImportWithDuplicatesRaisesTheNoticeAgain) {
  SEED_OR_SKIP();
  load();
  // Imports the same file in both rounds, so the text is identical each time. The second round
  // shows that the alert opens again for an equal notice, which rests on closing having cleared
  // the first one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    import({files.at(0)});
    QQuickItem* message = nullptr;
    ASSERT_TRUE(view.waitFor([&] { return (message = visiblePopupItem("duplicateAlert", "sidebarAlertMessage")) != nullptr; }));
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("\u201cKeynote day one.mp4\u201d is already in your library."));
    EXPECT_EQ(visiblePopupItem("duplicateAlert", "sidebarAlertTitle")->property("text").toString(), "Already in library");
    EXPECT_EQ(visiblePopupItem("duplicateAlert", "sidebarAlertCancel")->property("text").toString(), "OK");
    if (round == 0) view.saveScreenshot("duplicate");
    clickInAlert("duplicateAlert", "sidebarAlertCancel");
    ASSERT_TRUE(view.waitFor([&] { return !view.object("duplicateAlert")->property("visible").toBool(); }));
    EXPECT_EQ(model.duplicateImportNotice(), std::nullopt) << "closing clears the notice";
  }
}

TEST_F(SidebarView, TheRailShowsTheSameRowsAndItsIconsAndCollapsesBack) {
  SEED_OR_SKIP();
  LibraryVideo interview;
  ASSERT_NO_FATAL_FAILURE(loadAndSelect("Interview with Ada", interview));
  view.click(view.item("sidebarToggle"));
  EXPECT_TRUE(navigation.sidebarCollapsed());
  QQuickItem* rail = view.item("sidebarRail");
  // The width is compared exactly, so this also waits for any change of width to finish before
  // positions and pixels in the rail are used.
  ASSERT_TRUE(view.waitFor([&] { return rail->isVisible() && view.item("frame")->width() == 56; }));
  EXPECT_FALSE(view.item("sidebarColumn")->isVisible());

  QQuickItem* thumb = find(QStringLiteral("railVideo:") + idText(interview));
  ASSERT_TRUE(thumb);
  QQuickItem* poster = view.item(thumb, "railPoster");
  EXPECT_EQ(poster->width(), 36);
  EXPECT_EQ(poster->height(), 28);
  EXPECT_TRUE(find(QStringLiteral("railVideo:") + idText(plain)));
  // The selected thumbnail's 2-point accent border.
  EXPECT_TRUE(colorNear(view.pixelAt(poster, {18, 0.5}), DSColor::accent.toQColor(), 6)) << describe(view.pixelAt(poster, {18, 0.5}));
  EXPECT_TRUE(colorNear(view.pixelAt(poster, {18, 1.5}), DSColor::accent.toQColor(), 6));

  // Signed out, settings closed: the sign-in icon; it posts "presentSignIn".
  QQuickItem* signIn = view.item("railSignIn");
  EXPECT_TRUE(signIn->isVisible());
  EXPECT_EQ(signIn->property("tip").toString(), "Sign in");
  EXPECT_EQ(view.item("railToggle")->property("text").toString(), "Toggle Sidebar");
  // Cleared so that the two clicks below give entries 0 and 1.
  posted.clear();
  view.click(signIn);
  view.click(view.item("railImport"));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].name, "presentSignIn");
  EXPECT_EQ(posted[1].name, "importVideo");
  EXPECT_EQ(navigation.selectedVideoId(), "") << "an import clears the selection";
  view.click(thumb);
  EXPECT_EQ(navigation.selectedVideoId(), idText(interview)) << "a click on a thumbnail selects";
  view.saveScreenshot("rail");

  view.click(view.item("railSettings"));
  EXPECT_TRUE(navigation.showSettings());
  EXPECT_FALSE(signIn->isVisible()) << "not while the settings panel is open";
  EXPECT_TRUE(view.item("railSettings")->isVisible()) << "the gear stays";
  // Closes the panel through the model, and the icon's visibility is read straight after: it has
  // to follow the navigation state without a delay, just as it follows the sign-in state below.
  navigation.closeSettings();
  EXPECT_TRUE(signIn->isVisible());
  app.container->setSignedIn(true);
  EXPECT_FALSE(signIn->isVisible()) << "signing in hides it at once";
  app.container->setSignedIn(false);

  // A filter typed before collapsing narrows the rail too.
  model.setSearchText("notes");
  ASSERT_TRUE(view.waitFor([&] { return find(QStringLiteral("railVideo:") + idText(interview)) == nullptr; }));
  EXPECT_TRUE(find(QStringLiteral("railVideo:") + idText(plain)));
  model.setSearchText("");

  // Ctrl+Alt+S toggles as the click does.
  view.key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(navigation.sidebarCollapsed());
  ASSERT_TRUE(view.waitFor([&] { return view.item("frame")->width() == 248 && view.item("sidebarColumn")->isVisible(); }));
  view.key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(navigation.sidebarCollapsed()) << "and back, from the rail's button";
}


TEST_F(SidebarView, WithoutALibraryModelTheColumnIsEmptyAndTheRailShowsOnlyItsIcons) {
  ASSERT_TRUE(app.installIn(*view.window().engine()));
  // Loads the scene by hand, because load would also pass the library model; left out, that
  // property keeps its null.
  ASSERT_NE(view.loadSource(scene, {{"nav", QVariant::fromValue(static_cast<QObject*>(&navigation))}}), nullptr);
  EXPECT_FALSE(view.item("sidebarSearch")->isVisible()) << "no filter field without the model";
  EXPECT_EQ(textOf(view.root(), "libraryCount"), "0");
  EXPECT_EQ(view.item("sidebarVideos")->property("count").toInt(), 0);
  EXPECT_TRUE(view.item("sidebarToggle")->isVisible());
  EXPECT_TRUE(view.item("sidebarImport")->isVisible());
  auto* controller = view.item("sidebarView")->property("controller").value<QObject*>();
  // A well-formed id, so the request is not turned away for its spelling, and what is tested is
  // the controller without a model.
  QMetaObject::invokeMethod(controller, "requestDelete", Q_ARG(QString, QStringLiteral("0F5C3A52-6C1E-4D47-9B3F-1A2B3C4D5E6F")));
  EXPECT_FALSE(view.object("deleteAlert")->property("shown").toBool()) << "Delete does nothing";

  navigation.toggleSidebar();
  ASSERT_TRUE(view.waitFor([&] { return view.item("sidebarRail")->isVisible(); }));
  EXPECT_EQ(view.item("railVideos")->property("count").toInt(), 0);
  for (const char* icon : {"railToggle", "railImport", "railSignIn", "railSettings"}) EXPECT_TRUE(view.item(icon)->isVisible()) << icon;
}

// The small controls: a one-character key cap keeps 18 × 18; a navigation button shows the hover
// fill under the pointer and the stronger pressed fill while pressed; the icon button brightens.
TEST_F(SidebarView, TheControlsKeepTheirSizesAndFills) {
  // A scene of its own with only the controls. It uses neither the models nor App, so nothing is
  // installed in the engine first.
  const QByteArray controls = R"(
import QtQuick
import QtQuick.Controls
import Kelvara.Library
Item {
    width: 300
    height: 200
    KeyboardBadge { objectName: "badge"; x: 10; y: 10; text: "I" }
    Button {
        id: nav
        objectName: "nav"
        x: 10
        y: 50
        width: 200
        height: 30
        hoverEnabled: true
        background: SidebarNavButtonStyle { control: nav }
        contentItem: Item {}
    }
    FooterIconButton { objectName: "gear"; x: 10; y: 120; systemName: "gear"; help: "Settings" }
}
)";
  ASSERT_NE(view.loadSource(controls), nullptr);
  QQuickItem* badge = view.item("badge");
  EXPECT_GE(badge->width(), 18);
  EXPECT_GE(badge->height(), 18);
  EXPECT_TRUE(colorNear(view.pixelAt(badge, {3, 9}), DSColor::bg3.toQColor(), 3)) << describe(view.pixelAt(badge, {3, 9}));

  QQuickItem* nav = view.item("nav");
  // The colour behind the button. Its background is clear at rest, so this is what shows through,
  // and the hover and pressed fills are worked out on top of it.
  const QColor bg(18, 24, 33);
  view.hoverAway();
  view.wait(300);
  EXPECT_TRUE(colorNear(view.pixelAt(nav, {100, 15}), bg, 2)) << "clear at rest";
  view.hover(nav);
  // White with an alpha of 10 over the background gives about (27, 33, 42), and the pressed fill
  // with 20 about (37, 42, 50). The steps of eight or more per channel are well above the
  // tolerance of 2, so the three states cannot be taken for one another.
  EXPECT_TRUE(view.waitFor([&] { return colorNear(view.pixelAt(nav, {100, 15}), compositeOver(QColor(255, 255, 255, 10), bg), 2); }))
      << describe(view.pixelAt(nav, {100, 15}));
  // Polled for hover but not for the press: the stronger fill has to be there in the first frame
  // read after the button goes down.
  view.press(nav);
  EXPECT_TRUE(colorNear(view.pixelAt(nav, {100, 15}), compositeOver(QColor(255, 255, 255, 20), bg), 2))
      << "pressed, at once: " << describe(view.pixelAt(nav, {100, 15}));
  view.release(nav);

  QQuickItem* gear = view.item("gear");
  EXPECT_EQ(gear->width(), 22);
  EXPECT_EQ(gear->height(), 22);
  view.hoverAway();
  view.wait(300);
  // The icon has thin, smoothed strokes, so no fixed point is sure to lie on one. The whole square
  // is searched for the pixel nearest the expected tint, and the tolerance of 12 leaves room for
  // smoothing.
  const QColor restTint = view.closestIn(gear, QRectF(0, 0, 22, 22), DSColor::textTertiary.toQColor());
  EXPECT_TRUE(colorNear(restTint, DSColor::textTertiary.toQColor(), 12)) << describe(restTint);
  view.hover(gear);
  view.wait(400);
  const QColor hoverTint = view.closestIn(gear, QRectF(0, 0, 22, 22), DSColor::textPrimary.toQColor());
  EXPECT_TRUE(colorNear(hoverTint, DSColor::textPrimary.toQColor(), 12)) << describe(hoverTint);
}

}  // namespace
}  // namespace kelvara::testing
