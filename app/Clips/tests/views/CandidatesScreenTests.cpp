// The clip list screen as the router shows it, over the real view model and real services: a
// scratch library whose video has rendered clips with real files, vertical stills made from the
// source's frames, the real database queue. Everything is driven by clicks: sorting, filtering,
// selecting, the view toggle, the toolbar's requests to the application, the editor drawer and
// the preview that waits for it to close.

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/Clips/CandidateListModel.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/DesignSystem/DesignTokens.h"
#include "app/DesignSystem/ThumbFrame.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/qt/ViewHarness.h"

// Runs CandidatesView against a scratch ClipsLibrary whose database and stores are handed to the
// QML engine as the application's services. A test seeds the library first and then calls show,
// which opens a window, provides the services, loads the page with its video and waits until the
// view model has loaded. After that it finds items by object name, clicks them, and checks both
// the view model's state and what the page displays. Requests to the application are caught from
// the notification centre into posted. Loading, stills and animations take time, so their results
// are waited for and not read at once.
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)

namespace kelvara::testing {
namespace {

// The page as the router makes it: in a Loader, so showing it again makes a new one.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: owner
    property var video
    property bool shown: true
    Loader {
        anchors.fill: parent
        active: owner.shown
        sourceComponent: CandidatesView { video: owner.video }
    }
}
)";

// One notification as the centre posted it, without its sender, which no test here looks at.
struct Posted {
  QString name;
  QVariantMap userInfo;
};

// The member order matters: members are destroyed from the last to the first, so the window with
// its page goes before the service handles and the library that the page reads from.
class CandidatesScreen : public ::testing::Test {
 protected:
  // Listens before any page exists, so no request can be missed. The handles are only stored here;
  // show passes them on to the engine of each window it makes.
  void SetUp() override {
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    connection = QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted,
                                  [this](const QString& name, const QVariant&, const QVariantMap& info) {
                                    posted.push_back({name, info});
                                  });
  }
  // The centre is shared and outlives the fixture, while the connected lambda holds this, so the
  // connection has to end with the test.
  void TearDown() override { QObject::disconnect(connection); }

  // Can be called again within a test: the new window replaces the old one, and item pointers
  // taken before that are no longer valid. It asserts inside a helper, which ends only the helper,
  // so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  void show(const LibraryVideo& v, QSize size = {1000, 1100}) {
    view = std::make_unique<ViewHarness>(size);
    // The services are provided and marked ready before the page is loaded, so the view model
    // finds them in place when the page and its video appear.
    AppServices::of(*view->window().engine()).provide(services);
    AppServices::of(*view->window().engine()).markReady();
    root = view->loadSource(scene, {{"video", QVariant::fromValue(LibraryVideoItem{v})}});
    ASSERT_NE(root, nullptr);
    // The message is put together only on failure. It tells apart a page without a view model, a
    // view model without services and one that was given no video.
    ASSERT_TRUE(view->waitFor([&] { return vm() && vm()->loaded(); }, 20000)) << "the screen never loaded: " << (vm() ? "vm, " : "no vm, ")
        << (vm() && vm()->services().database ? "services, " : "no services, ")
        << (vm() ? vm()->videoId().toStdString() : std::string());
    view->grab();
  }
  // Looked up anew on each call, because the Loader makes a new view model when the page is shown
  // again. It is null before a page is loaded or while none exists.
  CandidatesViewModel* vm() const {
    return root ? root->findChild<CandidatesViewModel*>(QStringLiteral("candidatesViewModel")) : nullptr;
  }
  // Searches from the window's content item and not from root, so menus, popovers and sheets shown
  // over the page are found too.
  QQuickItem* find(const QString& name) const { return findItem(view->window().contentItem(), name); }
  bool shows(const QString& name) const {
    QQuickItem* item = find(name);
    // isVisible takes the ancestors into account but not opacity: an item in a hidden parent does
    // not show, while a fully transparent one does.
    return item && item->isVisible();
  }
  void tap(const QString& name) {
    // Draws a frame first, so that the click lands where the item is now and not where it was
    // before the last change.
    view->grab();
    QQuickItem* item = find(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    view->click(item);
  }
  // Null when the clip has no card at the moment, which is normal in a long list, where cards
  // exist only near the screen.
  QQuickItem* card(const ClipID& id) const { return find("candidateCard:" + QString::fromStdString(id.uuidString())); }
  /// The cards that exist, in reading order (top to bottom, then left to right).
  std::vector<QQuickItem*> cards() const {
    std::vector<QQuickItem*> out;
    for (QQuickItem* item : visualTree()) {
      // A card in a hidden view is not visible either, so switching between grid and list leaves
      // out the cards of the view that is off.
      if (item->objectName().startsWith(QStringLiteral("candidateCard:")) && item->isVisible()) out.push_back(item);
    }
    // The walk through the tree gives no useful order, so the cards are sorted by position. Cards
    // at (32, 100) and (350, 100) come before one at (32, 600). During a re-sort the order follows
    // where the cards are at that moment, so callers that compare it wait for them to settle.
    std::sort(out.begin(), out.end(), [&](QQuickItem* a, QQuickItem* b) {
      const QPointF pa = a->mapToScene({0, 0});
      const QPointF pb = b->mapToScene({0, 0});
      return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
  }
  /// Every item below the window's root in the visual tree (delegates included).
  std::vector<QQuickItem*> visualTree() const {
    // Follows childItems with a stack of its own, because delegates need not be QObject children
    // of the page and findChildren could miss them. The order is depth first with the last child
    // first.
    std::vector<QQuickItem*> out;
    std::vector<QQuickItem*> todo{view->window().contentItem()};
    while (!todo.empty()) {
      QQuickItem* item = todo.back();
      todo.pop_back();
      out.push_back(item);
      for (QQuickItem* child : item->childItems()) todo.push_back(child);
    }
    return out;
  }
  QStringList cardIds() const {
    QStringList ids;
    for (QQuickItem* c : cards()) ids << c->property("clipId").toString();
    return ids;
  }
  // Keeps the seeding order, which is also the clips' order in time. Best first is this list
  // reversed.
  static QStringList idsOf(const std::vector<SeededClip>& clips) {
    QStringList ids;
    for (const SeededClip& c : clips) ids << QString::fromStdString(c.id.uuidString());
    return ids;
  }
  bool allStillsShown() const {
    const auto list = cards();
    // The empty check matters: all_of is true for an empty range, so a page without cards would
    // otherwise count as having its stills.
    return !list.empty() && std::all_of(list.begin(), list.end(), [](QQuickItem* c) {
      auto* thumb = c->findChild<ThumbFrame*>(QStringLiteral("cardThumb"));
      return thumb && thumb->imageLoaded();
    });
  }
  // Keeps the order of arrival, so index 1 is the second request of that name.
  std::vector<Posted> postedNamed(const QString& name) const {
    std::vector<Posted> out;
    for (const Posted& p : posted) {
      if (p.name == name) out.push_back(p);
    }
    return out;
  }

  ClipsLibrary lib;
  ServiceHandles services;
  std::unique_ptr<ViewHarness> view;
  // Belongs to the view's window and is replaced along with it.
  QQuickItem* root = nullptr;
  // Gathers over the whole test and is not cleared in between, so a second export is expected as
  // size 2.
  std::vector<Posted> posted;
  QMetaObject::Connection connection;
};

// Twelve clips are rendered and a thirteenth is not, so a count of 12 also proves that the last
// one was left out.
TEST_F(CandidatesScreen, GridShowsEveryRenderedClipWithItsRealStillInThreeColumns) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(12, clips);
  lib.addCandidate(v, 5, 3, /*rendered*/ false);  // no render path: never listed
  ASSERT_NO_FATAL_FAILURE(show(v, {1000, 1400}));

  EXPECT_EQ(vm()->candidateCount(), 12);
  // The long limit is there because the stills are made from the video's frames while the test
  // waits.
  ASSERT_TRUE(view->waitFor([&] { return allStillsShown(); }, 60000)) << "the vertical stills never showed";
  // Best first: the seeded ranks run from the last clip to the first.
  QStringList bestFirst = idsOf(clips);
  std::reverse(bestFirst.begin(), bestFirst.end());
  const QStringList shown = cardIds();
  // The grid may not have made all its cards, so the comparison below takes only as many ids as
  // are shown. Without this check, an empty grid would match an empty list.
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown, bestFirst.mid(0, shown.size()));

  // 1000 wide less the scroller, 32 margins: three columns of the shared width.
  QQuickItem* area = find("gridArea");
  const double scroller = find("gridScrollBar")->width();
  // Takes off two margins of 32, then two gaps of 24 between three columns. With a scroller 10
  // wide in 1000, inner is 926, a column is (926 − 48) / 3 = 292.67, and the second column starts
  // at 32 + 292.67 + 24 = 348.67.
  const double inner = area->width() - scroller - 64;
  const double column = (inner - 48) / 3;
  std::vector<double> xs;
  for (QQuickItem* c : cards()) {
    // Rounded to whole pixels, so that the cards of one column give the same number and merge into
    // a single entry.
    xs.push_back(std::round(c->mapToItem(area, {0, 0}).x()));
    EXPECT_NEAR(c->width(), column, 0.5);
  }
  std::sort(xs.begin(), xs.end());
  // unique drops only neighbouring duplicates, which is why the sort comes first. What remains is
  // one position for each column.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], 32, 0.5);
  EXPECT_NEAR(xs[1] - xs[0], column + 24, 0.5);
  view->saveScreenshot("grid-12");
}

// The router makes the page first and hands it the video afterwards: the load waits for it.
TEST_F(CandidatesScreen, AVideoHandedOverAfterThePageWasMadeIsLoaded) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(3, clips);
  // Sets the window up by hand, because show would pass the video along when the page is made.
  view = std::make_unique<ViewHarness>(QSize{1000, 1100});
  AppServices::of(*view->window().engine()).provide(services);
  AppServices::of(*view->window().engine()).markReady();
  root = view->loadSource("import QtQuick\nimport Kelvara.Clips\nCandidatesView { width: 1000; height: 1100 }\n");
  ASSERT_NE(root, nullptr);
  // Leaves time for a load that should not start; right after the page is made, loaded would be
  // false in any case.
  view->wait(200);
  ASSERT_NE(vm(), nullptr);
  EXPECT_FALSE(vm()->loaded()) << "nothing to load without a video";
  root->setProperty("video", QVariant::fromValue(LibraryVideoItem{v}));
  ASSERT_TRUE(view->waitFor([&] { return vm()->loaded() && vm()->candidateCount() == 3; }, 20000));

  // A change of the same video's row (a new title) is no new appearance: the selection stays.
  vm()->toggleSelection(QString::fromStdString(clips.front().id.uuidString()));
  // The same id with another title: the property does change, but the video it names does not.
  LibraryVideo renamed = v;
  renamed.title = "Renamed";
  root->setProperty("video", QVariant::fromValue(LibraryVideoItem{renamed}));
  // A reload would need a moment to clear the selection, so the check waits before it trusts the
  // count.
  view->wait(300);
  EXPECT_EQ(vm()->selectedCount(), 1);
}

TEST_F(CandidatesScreen, GridColumnsFollowTheMeasuredWidth) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(6, clips);
  struct Case {
    int width;
    int columns;
  };
  // The widths bracket the narrowest allowed column. Before the scroller is taken off, two columns
  // in 560 would be (560 − 64 − 24) / 2 = 236 wide, which is too narrow, so one is used. Five
  // columns in 1400 are (1400 − 64 − 96) / 5 = 248 wide, which is enough.
  for (const Case c : {Case{1000, 3}, Case{700, 2}, Case{560, 1}, Case{1400, 5}}) {
    // Names the window width in a failure, since all the cases share the same checks.
    SCOPED_TRACE(c.width);
    ASSERT_NO_FATAL_FAILURE(show(v, {c.width, 900}));
    std::vector<double> xs;
    for (QQuickItem* card : cards()) xs.push_back(std::round(card->mapToScene({0, 0}).x()));
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_EQ(static_cast<int>(xs.size()), std::min(c.columns, 6));
  }
}

TEST_F(CandidatesScreen, SortFilterAndListModeThroughTheToolbar) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(12, clips);
  ASSERT_NO_FATAL_FAILURE(show(v, {1000, 1400}));
  // Remembers which item showed which clip, so that the check after sorting can tell a moved card
  // from a rebuilt one.
  std::map<QString, QQuickItem*> before;
  for (QQuickItem* c : cards()) before[c->property("clipId").toString()] = c;

  tap("sortButton");
  ASSERT_TRUE(view->waitFor([&] { return shows("sortItem:timeInSource"); }));
  EXPECT_TRUE(find("sortItem:bestFirst")->findChild<QQuickItem*>(QStringLiteral("sortItemCheck"))->isVisible());
  tap("sortItem:timeInSource");
  EXPECT_EQ(vm()->sortOrderText(), QStringLiteral("timeInSource"));
  // Waited for, because the cards travel to their new places and cardIds reads them by position.
  ASSERT_TRUE(view->waitFor([&] { return cardIds() == idsOf(clips).mid(0, cardIds().size()); })) << "start order";
  // A re-sort moves the cards: a clip on screen before and after keeps its card.
  int kept = 0;
  for (QQuickItem* c : cards()) {
    auto it = before.find(c->property("clipId").toString());
    // A clip that had no card before the sort has nothing to be compared with.
    if (it == before.end()) continue;
    EXPECT_EQ(it->second, c) << "a new card for " << it->first.toStdString();
    ++kept;
  }
  // Guards the loop above, which would pass without checking anything if no clip had a card both
  // times.
  EXPECT_GT(kept, 0);
  EXPECT_EQ(find("sortButtonLabel")->property("text").toString(), QStringLiteral("Time in source"));

  // No clip is edited: the Edited chip empties the grid, All still counts every clip.
  tap("filterChip:edited");
  EXPECT_EQ(vm()->filterText(), QStringLiteral("edited"));
  ASSERT_TRUE(view->waitFor([&] { return cards().empty(); }));
  // The chips count the whole list and not what the filter leaves, so All stays at 12 over an
  // empty grid.
  EXPECT_EQ(find("filterChip:allCount")->property("text").toString(), QStringLiteral("12"));
  EXPECT_EQ(find("filterChip:editedCount")->property("text").toString(), QStringLiteral("0"));
  tap("filterChip:all");

  tap("viewMode:list");
  EXPECT_EQ(vm()->viewModeText(), QStringLiteral("list"));
  ASSERT_TRUE(view->waitFor([&] { return shows("candidateList") && !cards().empty(); }));
  EXPECT_FALSE(shows("candidateGrid"));
  // The order chosen in the grid carries over to the list: still by time, not best first.
  EXPECT_EQ(cardIds(), idsOf(clips).mid(0, cardIds().size()));
  view->saveScreenshot("list-12");
  tap("viewMode:grid");
  EXPECT_TRUE(view->waitFor([&] { return shows("candidateGrid"); }));
}

TEST_F(CandidatesScreen, WithReduceMotionAReSortPlacesTheCardsAtOnce) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(6, clips);
  ASSERT_NO_FATAL_FAILURE(show(v, {1000, 1400}));
  // Positions are taken for each clip id, so two snapshots differ only if a clip's card has moved,
  // not because the tree was walked in another order.
  auto positions = [&] {
    std::map<QString, QPointF> at;
    for (QQuickItem* c : cards()) at[c->property("clipId").toString()] = c->position();
    return at;
  };
  DesignTokens::instance()->setReduceMotion(true);
  // Set on the view model directly, so that no menu is opening or closing in the frame being
  // measured.
  vm()->setSortOrderText(QStringLiteral("timeInSource"));
  view->grab();
  const auto settledAtOnce = positions();
  // Long enough for a travelling card to be seen in another place. Without the wait, both
  // snapshots would come from the same moment and agree.
  view->wait(400);
  EXPECT_EQ(positions(), settledAtOnce) << "no card moved after the first frame";
  EXPECT_EQ(cardIds(), idsOf(clips).mid(0, cardIds().size()));

  // With motion, the cards travel to their places over a few frames.
  DesignTokens::instance()->setReduceMotion(false);
  vm()->setSortOrderText(QStringLiteral("bestFirst"));
  view->grab();
  // Taken right after the change, while the cards are still on their way, so it has to differ from
  // the settled positions. This half also shows that the first one would have noticed movement.
  const auto moving = positions();
  view->wait(400);
  EXPECT_NE(positions(), moving);
}

TEST_F(CandidatesScreen, SelectingThroughTheCardsAndTheToolbarThenExportingTheSelection) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(12, clips);
  ASSERT_NO_FATAL_FAILURE(show(v, {1240, 1400}));
  EXPECT_FALSE(shows("selectionControl"));
  EXPECT_EQ(find("exportButton")->property("helpText").toString(), QStringLiteral("Export all 12 clips"));

  // Nothing selected: Export sends an empty list.
  tap("exportButton");
  ASSERT_EQ(postedNamed(app_notification::exportClips).size(), 1u);
  // The button speaks of all 12 clips but the request carries no ids: an empty list is how all
  // clips are meant.
  EXPECT_TRUE(app_notification::clipIds(postedNamed(app_notification::exportClips)[0].userInfo).isEmpty());

  QQuickItem* first = cards().front();
  const QString firstId = first->property("clipId").toString();
  // The control takes clicks only once it shows, and with nothing selected it shows only under the
  // pointer.
  view->hover(first);
  view->grab();
  view->click(view->item(first, "cardSelectionControl"));
  EXPECT_EQ(vm()->selectedCount(), 1);
  ASSERT_TRUE(view->waitFor([&] { return shows("selectionControl"); }));
  EXPECT_EQ(find("selectedCountText")->property("text").toString(), QStringLiteral("1 selected"));
  EXPECT_EQ(find("exportButton")->property("helpText").toString(), QStringLiteral("Export the 1 selected clips"));
  view->hoverAway();
  view->grab();
  // Checked on the last card with the pointer moved away, so neither hovering nor its own
  // selection can explain the control.
  EXPECT_EQ(view->item(cards().back(), "cardSelectionControl")->opacity(), 1) << "every card offers selection now";
  view->saveScreenshot("selection");

  tap("exportButton");
  ASSERT_EQ(postedNamed(app_notification::exportClips).size(), 2u);
  // Now that a clip is selected, the list names exactly that clip.
  EXPECT_EQ(app_notification::clipIds(postedNamed(app_notification::exportClips)[1].userInfo), QStringList{firstId});

  // However narrow the window, the leading controls stop short of the trailing ones.
  view->window().resize(900, 1400);
  view->grab();
  // Maps the right edge of the leading group into the window. It has to end at least 12 before the
  // view toggle begins, even at this narrower width.
  const double leadingEnd = find("toolbarLeading")->mapToScene({find("toolbarLeading")->width(), 0}).x();
  EXPECT_LE(leadingEnd, find("viewModeToggle")->mapToScene({0, 0}).x() - 12);
  // Back to the full width before the next taps, which need the toolbar's buttons within reach.
  view->window().resize(1240, 1400);
  view->grab();

  tap("selectAllButton");
  EXPECT_EQ(vm()->selectedCount(), 12);
  // The button goes away once it has nothing left to add, while the count and the clear button
  // stay.
  EXPECT_FALSE(shows("selectAllButton")) << "everything shown is selected";
  EXPECT_EQ(find("selectedCountText")->property("text").toString(), QStringLiteral("12 selected"));
  tap("clearSelectionButton");
  EXPECT_EQ(vm()->selectedCount(), 0);
  EXPECT_FALSE(shows("selectionControl"));
}

TEST_F(CandidatesScreen, RestyleAndReanalyzeAskTheApplicationForThisVideo) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(3, clips);
  // Seeded before the page is shown, because the delivery note comes from what the load finds in
  // the library.
  lib.addShortfall(v, 5, 4, 3);
  ASSERT_NO_FATAL_FAILURE(show(v, {1100, 900}));
  tap("restyleButton");
  tap("reanalyzeButton");
  ASSERT_EQ(postedNamed(app_notification::restyleVideo).size(), 1u);
  ASSERT_EQ(postedNamed(app_notification::reanalyzeVideo).size(), 1u);
  // The request has to carry this video's id, since the application gets it through a shared
  // centre and not from the page.
  EXPECT_EQ(app_notification::videoId(postedNamed(app_notification::restyleVideo)[0].userInfo), v.id);
  EXPECT_EQ(app_notification::videoId(postedNamed(app_notification::reanalyzeVideo)[0].userInfo), v.id);

  // The delivery note and its popover.
  ASSERT_TRUE(view->waitFor([&] { return shows("deliveryNoteBadge"); }));
  tap("deliveryNoteBadge");
  ASSERT_TRUE(view->waitFor([&] { return shows("deliveryNoteText"); }));
  // Compared with the view model's own message, so this checks that the popover passes it on and
  // not how it is worded.
  EXPECT_EQ(find("deliveryNoteText")->property("text").toString(), vm()->deliveryShortfallMessage());
  view->saveScreenshot("delivery-note");
  // Closes the popover before the next button is tapped, so that the tap is not spent on the open
  // popover.
  view->key(Qt::Key_Escape);
  ASSERT_TRUE(view->waitFor([&] { return !shows("deliveryNoteText"); }));

  tap("shortcutsHintButton");
  ASSERT_TRUE(view->waitFor([&] { return shows("shortcutRow1"); }));
  EXPECT_EQ(find("shortcutRow0")->property("key").toString(), QStringLiteral("Space"));
  EXPECT_EQ(find("shortcutRow1")->property("key").toString(), QStringLiteral("Ctrl+E"));
  EXPECT_EQ(find("shortcutRow1")->property("description").toString(), QStringLiteral("Export"));
  // Rows are numbered from 0, so a missing third row proves that exactly two shortcuts are listed.
  EXPECT_EQ(find("shortcutRow2"), nullptr);
  view->saveScreenshot("toolbar");
}

TEST_F(CandidatesScreen, AVideoWithoutRenderedClipsShowsTheToolbarOverAnEmptyGrid) {
  std::vector<SeededClip> clips;
  // The clips exist but have no render path, so the list is empty although the video has
  // candidates.
  const LibraryVideo v = lib.addClipsVideo(4, clips, /*renderedWithPath*/ false);
  ASSERT_NO_FATAL_FAILURE(show(v, {1000, 700}));
  EXPECT_EQ(vm()->candidateCount(), 0);
  EXPECT_TRUE(shows("candidatesToolbar"));
  EXPECT_TRUE(shows("candidateGrid"));
  EXPECT_TRUE(cards().empty());
  QQuickItem* exportButton = find("exportButton");
  // With no clips, an empty export list would ask for nothing, so the button is disabled as well
  // as dimmed.
  EXPECT_FALSE(exportButton->isEnabled());
  EXPECT_DOUBLE_EQ(exportButton->opacity(), 0.4);
  EXPECT_EQ(find("filterChip:allCount")->property("text").toString(), QStringLiteral("0"));
  view->saveScreenshot("empty");
}

TEST_F(CandidatesScreen, ALiveTaglineEditRedrawsTheCardWithoutAReload) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(3, clips);
  ASSERT_NO_FATAL_FAILURE(show(v));
  const QString id = QString::fromStdString(clips[0].id.uuidString());
  QQuickItem* c = card(clips[0].id);
  ASSERT_NE(c, nullptr);
  QQuickItem* tagline = view->item(c, "cardTagline");
  EXPECT_EQ(tagline->property("text").toString(), QStringLiteral("Tagline 1"));
  // Taglines count from 0: index 1 picks the second one, which changes the text from "Tagline 1"
  // to "Second take 1".
  vm()->selectTagline(1, id);
  // Read without waiting: the view model tells the card of the change within the call, with no
  // trip through the database.
  EXPECT_EQ(tagline->property("text").toString(), QStringLiteral("Second take 1"));
  EXPECT_EQ(card(clips[0].id), c) << "the same card redrawn";
}

TEST_F(CandidatesScreen, TheEditorTakesTheScreenAndAPendingPreviewComesUpWhenItCloses) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(3, clips);
  ASSERT_NO_FATAL_FAILURE(show(v));
  const QString id = QString::fromStdString(clips[0].id.uuidString());
  QQuickItem* c = card(clips[0].id);
  view->click(view->item(c, "cardBodyArea"));
  EXPECT_EQ(vm()->drawerId(), id);
  // Opening the editor also moves the focus to the clip.
  EXPECT_EQ(vm()->focusedCandidateId(), id);
  ASSERT_TRUE(view->waitFor([&] { return shows("clipEditor"); }));
  EXPECT_FALSE(shows("candidatesToolbar")) << "the editor replaces the toolbar and the clips";

  // Back with nothing pending: no sheet.
  tap("editorBackButton");
  EXPECT_EQ(vm()->drawerId(), QString());
  EXPECT_TRUE(view->waitFor([&] { return shows("candidatesToolbar"); }));
  // Closing the editor alone does not raise a preview; the second half of the test shows that a
  // pending id is what does.
  EXPECT_FALSE(shows("previewSheet"));

  // An apply leaves the preview pending and closes the editor: the sheet comes up.
  view->click(view->item(card(clips[0].id), "cardBodyArea"));
  ASSERT_TRUE(view->waitFor([&] { return shows("clipEditor"); }));
  vm()->setPendingPreviewId(id);
  tap("editorBackButton");
  ASSERT_TRUE(view->waitFor([&] { return shows("previewSheet"); }));
  // The pending id moves into previewId as the sheet comes up, so it is used once and closing the
  // editor again would not bring the same preview back.
  EXPECT_EQ(vm()->pendingPreviewId(), QString());
  EXPECT_EQ(vm()->previewId(), id);
  EXPECT_EQ(find("previewSheet")->property("url").toUrl(), vm()->previewUrl());
  tap("previewCloseButton");
  EXPECT_TRUE(view->waitFor([&] { return !shows("previewSheet"); }));
  EXPECT_EQ(vm()->previewId(), QString());

  // The still of a rendered clip raises the sheet again; Escape closes it.
  view->click(view->item(card(clips[0].id), "cardStillArea"));
  ASSERT_TRUE(view->waitFor([&] { return shows("previewSheet"); }));
  view->saveScreenshot("preview");
  // Closing with Escape has to clear previewId just as the close button does, or the view model
  // would still hold a preview that is no longer on screen.
  view->key(Qt::Key_Escape);
  EXPECT_TRUE(view->waitFor([&] { return !shows("previewSheet"); }));
  EXPECT_EQ(vm()->previewId(), QString());
}

TEST_F(CandidatesScreen, ShowingTheScreenAgainLoadsAfreshAndClearsTheSelection) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(3, clips);
  ASSERT_NO_FATAL_FAILURE(show(v));
  vm()->selectAll();
  EXPECT_EQ(vm()->selectedCount(), 3);
  // Added behind the open page's back: the new clip can show up only if the page reads the library
  // again.
  lib.addCandidate(v, 4, 16.5);
  // Turning shown off and on makes the Loader drop the page and build another, as when the user
  // leaves and comes back.
  root->setProperty("shown", false);
  root->setProperty("shown", true);
  // The count of 4 is what tells the new page from the old one, which was loaded too but knew only
  // 3 clips.
  ASSERT_TRUE(view->waitFor([&] { return vm() && vm()->loaded() && vm()->candidateCount() == 4; }, 20000));
  EXPECT_EQ(vm()->selectedCount(), 0);
}

TEST_F(CandidatesScreen, AManyClipGridMakesOnlyTheCardsNearTheScreen) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(300, clips);
  ASSERT_NO_FATAL_FAILURE(show(v, {1000, 900}));
  EXPECT_EQ(vm()->candidateCount(), 300);
  // Serves only the failure message below, as a hint of how much was built in all.
  const auto made = root->findChildren<QQuickItem*>().size();
  int cardsMade = 0;
  for (QQuickItem* item : visualTree()) {
    // Hidden cards count here too, unlike in cards(), because the limit is on what gets made and
    // not on what is seen.
    if (item->objectName().startsWith(QStringLiteral("candidateCard:"))) ++cardsMade;
  }
  EXPECT_GT(cardsMade, 0);
  // With three columns at this width, 30 cards are ten rows: room for some beyond the edges, yet
  // far from 300.
  EXPECT_LT(cardsMade, 30) << "of 300 clips (" << made << " items in all)";
}

// Stills are made one after another: the cards on screen have theirs made first, the first
// screen's when the list opens (best first, not in start order) and, once scrolled, the cards
// scrolled to before the clips passed over.
TEST_F(CandidatesScreen, TheCardsOnScreenHaveTheirStillsMadeFirst) {
  std::vector<SeededClip> clips;
  const LibraryVideo v = lib.addClipsVideo(36, clips);
  // Clip ids in the order their stills first came in, which is what the whole test judges.
  QStringList arrived;
  // Set up by hand because show returns only after the load, and stills that came in before the
  // listener was connected would be lost.
  view = std::make_unique<ViewHarness>(QSize(1000, 900));
  AppServices::of(*view->window().engine()).provide(services);
  AppServices::of(*view->window().engine()).markReady();
  root = view->loadSource(scene, {{"video", QVariant::fromValue(LibraryVideoItem{v})}});
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(vm());
  QObject::connect(vm()->displayed(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                     // Other roles change as well while the list is open, and those changes say
                     // nothing about stills.
                     if (!roles.contains(CandidateListModel::thumbnailUrlRole)) return;
                     const QString id = from.data(CandidateListModel::clipIdRole).toString();
                     // Only the first arrival counts, so a still that is set again does not
                     // disturb the order.
                     if (!arrived.contains(id)) arrived << id;
                   });
  ASSERT_TRUE(view->waitFor([&] { return vm()->loaded() && !cards().empty(); }, 20000));
  // Taken before the scroll, because the cards made for the top of the list may be gone once the
  // view is at the end.
  const QStringList firstScreen = cardIds();
  // Straight to the end of the list, while the first stills are being made.
  QQuickItem* grid = find("candidateGrid");
  ASSERT_TRUE(grid);
  // Called by name because the view's own method is reached through the meta-object; nothing of
  // its type is needed here.
  ASSERT_TRUE(QMetaObject::invokeMethod(grid, "positionViewAtEnd"));
  const QString last = QString::fromStdString(clips.front().id.uuidString());  // the worst ranked
  ASSERT_TRUE(view->waitFor([&] { return cardIds().contains(last); }));
  QStringList lastScreen;
  for (QQuickItem* c : cards()) {
    const QRectF box = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
    // Cards made just beyond the window's edges are left out, so that lastScreen holds only clips
    // that can really be seen after the scroll.
    if (box.bottom() > 0 && box.top() < view->window().height()) lastScreen << c->property("clipId").toString();
  }
  ASSERT_FALSE(lastScreen.isEmpty());
  const auto allArrived = [&](const QStringList& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return arrived.contains(id); });
  };
  // Ends as soon as both screens have their stills. The checks below depend on that moment, since
  // given more time the clips in between would get theirs too.
  ASSERT_TRUE(view->waitFor([&] { return allArrived(firstScreen) && allArrived(lastScreen); }, 120000))
      << arrived.size() << " stills made";

  // Best first: the seeded ranks run from the last clip to the first.
  QStringList bestFirst = idsOf(clips);
  std::reverse(bestFirst.begin(), bestFirst.end());
  ASSERT_GE(firstScreen.size(), 3);
  EXPECT_EQ(firstScreen, bestFirst.mid(0, firstScreen.size()));
  auto sorted = [](QStringList l) {
    l.sort();
    return l;
  };
  std::string order;
  // Writes each arrival as its place in best first order, so a failure shows which clips jumped
  // ahead.
  for (const QString& id : arrived) order += std::to_string(bestFirst.indexOf(id)) + " ";
  // Both sides are sorted, so the first screen's stills may come in any order among themselves as
  // long as no other clip comes before them.
  EXPECT_EQ(sorted(arrived.mid(0, firstScreen.size())), sorted(firstScreen))
      << "the first screen's stills first; made (places in the list): " << order << "of " << firstScreen.size();
  // The clips in the middle of the list (on neither screen) wait for every card scrolled to.
  for (const QString& passed : bestFirst.mid(12, 9)) {
    // These are places 12 to 20 of 36, the fifth to seventh rows at three columns. The check makes
    // sure they lie on neither screen; otherwise the next expectation would contradict the wait
    // above.
    ASSERT_FALSE(lastScreen.contains(passed) || firstScreen.contains(passed));
    EXPECT_FALSE(arrived.contains(passed)) << "a clip passed over was made before the cards scrolled to";
  }
}

}  // namespace
}  // namespace kelvara::testing
