// The Storage tab: its rows and texts from the storage model, the two confirmations (what they
// say, that closing deletes nothing, that confirming starts the step once), and the real scene
// clicked through with a screenshot.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include "app/DesignSystem/DSColor.h"
#include "app/Settings/Storage/ByteCountText.h"
#include "app/Settings/Storage/StorageSettingsTabModel.h"
#include "app/Settings/tests/StorageFixture.h"
#include "tests/support/qt/AccessibilityAudit.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// The index must be below the row count, because QList::at gives no error value for a bad one.
// Callers therefore wait for the rows first.
QVariantMap rowAt(const StorageSettingsTabModel& tab, int index) { return tab.rows().at(index).toMap(); }

// Runs the event loop for up to ten seconds. The loading check matters when a reload ends with the
// count it started with: without it, the rows of the previous load would already satisfy the wait.
bool waitForRows(StorageSettingsTabModel& tab, int count) {
  return QTest::qWaitFor([&] { return tab.viewModel() && !tab.viewModel()->isLoading() && tab.rows().size() == count; }, 10000);
}

// Drives the tab model without any QML. Members are destroyed in reverse order, so the tab goes
// before the seeded data whose services it uses.
class StorageTab : public ::testing::Test {
 protected:
  // Services come first, since the view model that appear() loads through is built on them. Three
  // rows are expected: the two library videos and the orphan. The lower-case folder, the link
  // named as an id and the stray entries do not count.
  void SetUp() override {
    tab.setServices(data.services());
    tab.appear();
    ASSERT_TRUE(waitForRows(tab, 3));
  }
  // Rows are ordered by size, so tests look a video up by its id instead of assuming a position.
  // The result is -1 when the video is not listed, which must not be passed on to rowAt.
  int rowIndexOf(const VideoID& id) const {
    const auto rows = tab.rows();
    for (int i = 0; i < rows.size(); ++i) {
      if (rows[i].toMap().value("videoId").toString().toStdString() == id.uuidString()) return i;
    }
    return -1;
  }

  SeededDataFolder data;
  StorageSettingsTabModel tab;
};

TEST_F(StorageTab, RowsCarryTitlesSizesDividersAndOneDestructiveEntryEach) {
  // A reference to the model's own list, compared row by row with the tab, so both must keep the
  // same order. It is read only before the reloads further down.
  const auto& items = tab.viewModel()->items();
  for (int i = 0; i < 3; ++i) {
    const auto row = rowAt(tab, i);
    SCOPED_TRACE(row.value("label").toString().toStdString());
    EXPECT_EQ(row.value("label").toString().toStdString(), items[i].title);
    EXPECT_EQ(row.value("sizeText").toString(), formatByteCountFileStyle(items[i].size));
    // The divider separates neighbours: rows 0 and 1 have one, the last row, 2, does not.
    EXPECT_EQ(row.value("showDivider").toBool(), i < 2);
    EXPECT_EQ(row.value("sub").toString(), items[i].isOrphan ? QStringLiteral("No longer in your library.") : QString());
    EXPECT_EQ(row.value("destructiveEntry").toString(),
              items[i].isOrphan ? QStringLiteral("Delete…") : QStringLiteral("Reclaim render files…"));
  }
  EXPECT_EQ(tab.totalText(), formatByteCountFileStyle(tab.viewModel()->totalSize()));

  // One folder: one row, no divider. None: the single placeholder row.
  fs::remove_all(data.folderA());
  // The database rows of both videos stay. The list follows the folders on disk, so after the next
  // appear() only the orphan is left.
  fs::remove_all(data.folderB());
  tab.appear();
  ASSERT_TRUE(waitForRows(tab, 1));
  EXPECT_FALSE(rowAt(tab, 0).value("showDivider").toBool());
  EXPECT_EQ(rowAt(tab, 0).value("label").toString(), QStringLiteral("Orphaned analysis"));
  fs::remove_all(data.folderOrphan());
  tab.appear();
  // Counting rows cannot tell when this reload is done: the orphan's row and the placeholder both
  // make one row. The wait therefore looks at the placeholder flag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowAt(tab, 0).value("isPlaceholder").toBool(); }, 10000));
  EXPECT_EQ(rowAt(tab, 0).value("label").toString(), QStringLiteral("No stored clips"));
  EXPECT_EQ(rowAt(tab, 0).value("sub").toString(), QStringLiteral("Imported and analyzed videos appear here."));
  EXPECT_FALSE(rowAt(tab, 0).value("showDivider").toBool());
  EXPECT_EQ(tab.totalText(), QStringLiteral("Zero KB"));
}

TEST_F(StorageTab, TheConfirmationsSayWhatTheyWillDo) {
  // The title brings its own quotation marks. They are kept as they are inside the pair the
  // message adds.
  EXPECT_EQ(StorageSettingsTabModel::reclaimMessage(QStringLiteral("Podcast “Late Night” #12")),
            QStringLiteral("Frees the rendered clips for “Podcast “Late Night” #12”. Re-render them anytime with "
                           "Restyle — no credits, no re-analysis."));
  const QString a = QString::fromStdString(data.libraryA.uuidString());
  const QString orphan = QString::fromStdString(data.orphan.uuidString());

  // Each destructive entry opens only on its own kind of row.
  tab.requestDelete(a);
  // The other half of the mismatch: a library video was asked to be deleted, now an orphan to be
  // reclaimed. Neither request may open a dialog.
  tab.requestReclaim(orphan);
  EXPECT_FALSE(tab.deleteDialogOpen());
  EXPECT_FALSE(tab.reclaimDialogOpen());

  tab.requestReclaim(a);
  ASSERT_TRUE(tab.reclaimDialogOpen());
  EXPECT_EQ(tab.reclaimMessage(), StorageSettingsTabModel::reclaimMessage(QStringLiteral("Interview with the Mayor")));
  tab.requestDelete(orphan);
  ASSERT_TRUE(tab.deleteDialogOpen());
  // The button must quote the same size text as the row, so the expected text is taken from the
  // row and not worked out again from bytes.
  const QString rowSize = rowAt(tab, rowIndexOf(data.orphan)).value("sizeText").toString();
  EXPECT_EQ(tab.deleteButtonText(), QStringLiteral("Delete ") + rowSize);
}

TEST_F(StorageTab, ClosingAConfirmationDeletesNothingAndConfirmingActsOnce) {
  // Taken over the whole artifacts folder, so a change to another video or to a stray entry would
  // show up as well.
  const auto before = snapshot(data.base);
  const QString a = QString::fromStdString(data.libraryA.uuidString());
  const QString orphan = QString::fromStdString(data.orphan.uuidString());
  tab.requestReclaim(a);
  tab.dismissReclaim();
  tab.requestDelete(orphan);
  tab.dismissDelete();
  EXPECT_FALSE(tab.reclaimDialogOpen());
  EXPECT_FALSE(tab.deleteDialogOpen());
  tab.confirmReclaim();  // nothing pending: nothing happens
  tab.confirmDelete();
  // A full load runs the event loop, which gives a step started by mistake time to reach the disk
  // before the snapshots are compared.
  ASSERT_TRUE(waitForLoad(*tab.viewModel(), [&] { tab.viewModel()->load(); }));
  EXPECT_EQ(snapshot(data.base), before);

  // Confirming empties the pending item before the step starts; a second confirm finds none.
  tab.requestDelete(orphan);
  int changes = 0;
  // Connected after requestDelete, so opening the dialog is not counted. The checks run inside the
  // signal, at the moment the pending item is cleared: the dialog must already read as closed
  // while the folder is still on disk.
  QObject::connect(&tab, &StorageSettingsTabModel::pendingDeleteChanged, [&] {
    ++changes;
    EXPECT_FALSE(tab.deleteDialogOpen());
    EXPECT_TRUE(fs::exists(data.folderOrphan()));
  });
  // Both confirms run before the event loop does, like a double click. The wait ends with the
  // reload that follows the deletion, so the folder can be checked right after it.
  ASSERT_TRUE(waitForLoad(*tab.viewModel(), [&] {
    tab.confirmDelete();
    tab.confirmDelete();
  }));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fs::exists(data.folderOrphan()));
  ASSERT_TRUE(waitForRows(tab, 2));
}

TEST_F(StorageTab, AnOpenConfirmationKeepsTheRowAsItWasWhenOpened) {
  const QString orphan = QString::fromStdString(data.orphan.uuidString());
  tab.requestDelete(orphan);
  const QString label = tab.deleteButtonText();
  // Adding 2,000,000 bytes to the orphan's 76,000 changes its size text and lifts it above library
  // video A, which holds about 511,000. The row has to be looked up again after the load.
  writeBytes(data.folderOrphan() / "more.bin", 2'000'000);
  ASSERT_TRUE(waitForLoad(*tab.viewModel(), [&] { tab.viewModel()->load(); }));
  EXPECT_EQ(tab.deleteButtonText(), label);
  // "Delete " is seven characters long, so mid(7) leaves just the size that was shown when the
  // dialog opened. The row has moved on to the new size, the dialog has not.
  EXPECT_NE(rowAt(tab, rowIndexOf(data.orphan)).value("sizeText").toString(), label.mid(7));
}

// The real scene: the tab's QML over the seeded folder, clicked as a person would.
class StorageTabScene : public ::testing::Test {
 protected:
  // Each step needs the one before it: the scene creates the tab model, the tab model holds the
  // view model, and that takes the reveal handler. A fatal failure here keeps the test body from
  // running with null pointers.
  void SetUp() override {
    root = view.loadSource("import QtQuick\nimport Kelvara.Settings\nStorageSettingsTab { }\n",
                           {{"services", QVariant::fromValue(data.services())}});
    ASSERT_TRUE(root);
    tab = qobject_cast<StorageSettingsTabModel*>(root->property("model").value<QObject*>());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->viewModel());
    // Records the paths the tab asks to reveal, so the tests can compare them in order.
    tab->viewModel()->setRevealHandler([this](const fs::path& path) { revealed.push_back(path); });
    tab->appear();
    ASSERT_TRUE(waitForRows(*tab, 3));
    // The model having three rows does not mean that QML has created their items. Clicks need the
    // items, so the last one is awaited.
    ASSERT_TRUE(view.waitFor([&] { return view.item("videoRow2") != nullptr; }));
  }
  // Finds an item of a menu or dialog by its object name and waits until it is visible and has a
  // width, so that a click can land on it. Null means no match turned up. When the wait runs out,
  // the last match is returned even if it is still hidden.
  QQuickItem* inOverlay(const QString& name) {
    QQuickItem* found = nullptr;
    view.waitFor([&] {
      // findChild follows QObject parents, while an item shown in a popup may be linked to the
      // window only as a visual child. The walk below covers that second tree.
      found = view.window().contentItem()->findChild<QQuickItem*>(name);
      if (!found) {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
          // Hidden matches are passed over and the search goes on, so a closed popup does not hide
          // an open one that uses the same object name.
          if (item->objectName() == name && item->isVisible()) return item;
          for (auto* child : item->childItems()) {
            if (auto* hit = walk(child)) return hit;
          }
          return nullptr;
        };
        found = walk(view.window().contentItem());
      }
      return found && found->isVisible() && found->width() > 0;
    });
    return found;
  }
  // Matches a row to its video by the title on its label, which works because the seeded titles
  // all differ. Rows that do not exist yet are skipped.
  QQuickItem* rowOf(const VideoID& id) {
    for (int i = 0; i < 3; ++i) {
      auto* row = view.item(QStringLiteral("videoRow%1").arg(i));
      if (row && row->property("label").toString().toStdString() == itemTitle(id)) return row;
    }
    return nullptr;
  }
  std::string itemTitle(const VideoID& id) {
    for (const auto& item : tab->viewModel()->items()) {
      if (item.videoId == id) return item.title;
    }
    return {};
  }

  // The data is declared before the view, so the scene is torn down first. The root and tab
  // pointers lead into that scene and are valid only while it is loaded.
  SeededDataFolder data;
  ViewHarness view{{760, 720}};
  QQuickItem* root = nullptr;
  StorageSettingsTabModel* tab = nullptr;
  std::vector<fs::path> revealed;
};

TEST_F(StorageTabScene, ShowsTheTotalAndTheRowsAndDeletesAnOrphanAfterConfirmation) {
  EXPECT_EQ(view.item("totalUsedText")->property("text").toString(), tab->totalText());
  // The point lies near the bottom left of the 760 by 720 window, below the rows, where only the
  // background shows.
  EXPECT_TRUE(colorNear(view.pixel({4, 700}), DSColor::bg0.toQColor(), 2));
  view.saveScreenshot("rows");

  // Cancel first: nothing goes.
  const auto before = snapshot(data.base);
  auto* orphanRow = rowOf(data.orphan);
  ASSERT_TRUE(orphanRow);
  EXPECT_EQ(view.item(orphanRow, "rowSub")->property("text").toString(), QStringLiteral("No longer in your library."));
  view.click(view.item(orphanRow, "rowMenuButton"));
  auto* entry = inOverlay("destructiveEntry");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->property("text").toString(), QStringLiteral("Delete…"));
  view.saveScreenshot("menu");
  view.click(entry);
  auto* cancel = inOverlay("deleteDialogCancel");
  ASSERT_TRUE(cancel);
  view.saveScreenshot("delete-dialog");
  // The row's index property leads back to its item in the model, so the expected size does not
  // depend on where the orphan is sorted.
  EXPECT_EQ(inOverlay("deleteDialogConfirm")->property("text").toString(),
            QStringLiteral("Delete ") + formatByteCountFileStyle(tab->viewModel()->items()[rowOf(data.orphan)->property("index").toInt()].size));
  view.click(cancel);
  ASSERT_TRUE(view.waitFor([&] { return !tab->deleteDialogOpen(); }));
  // Leaves time for the dialog to finish closing, and for a removal started by mistake to show in
  // the snapshot.
  view.wait(300);
  EXPECT_EQ(snapshot(data.base), before);

  // Then confirm.
  view.click(view.item(orphanRow, "rowMenuButton"));
  view.click(inOverlay("destructiveEntry"));
  view.click(inOverlay("deleteDialogConfirm"));
  // The folder disappears before the reload has updated the list, so both conditions are needed
  // for a settled state.
  ASSERT_TRUE(view.waitFor([&] { return !fs::exists(data.folderOrphan()) && tab->rows().size() == 2; }, 10000));
  EXPECT_FALSE(tab->deleteDialogOpen());
  view.wait(300);
  view.saveScreenshot("after-delete");
}

TEST_F(StorageTabScene, ReclaimFromALibraryRowAndRevealFromTheMenus) {
  auto* rowA = rowOf(data.libraryA);
  ASSERT_TRUE(rowA);
  view.click(view.item(rowA, "rowMenuButton"));
  view.click(inOverlay("revealEntry"));
  view.click(view.item("revealBaseFolderButton"));
  // The order counts as well: first the video's folder from the row menu, then the base folder
  // from the button.
  EXPECT_EQ(revealed, (std::vector<fs::path>{data.folderA(), data.base}));

  view.click(view.item(rowA, "rowMenuButton"));
  auto* entry = inOverlay("destructiveEntry");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->property("text").toString(), QStringLiteral("Reclaim render files…"));
  view.click(entry);
  auto* message = inOverlay("reclaimDialogMessage");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->property("text").toString(),
            StorageSettingsTabModel::reclaimMessage(QStringLiteral("Interview with the Mayor")));
  view.saveScreenshot("reclaim-dialog");
  view.click(inOverlay("reclaimDialogConfirm"));
  const std::string render = "render_" + data.clip1.uuidString() + ".mp4";
  // Reclaiming runs on after the click returns, so the test polls the disk for its effect.
  ASSERT_TRUE(view.waitFor([&] { return !fs::exists(data.folderA() / render); }, 10000));
  // This name also starts with "render_", yet it holds settings and not a clip. Matching on the
  // prefix alone would remove it.
  EXPECT_TRUE(fs::exists(data.folderA() / "render_settings.json"));
  EXPECT_TRUE(fs::exists(data.outside / "precious.mp4"));
  EXPECT_FALSE(tab->reclaimDialogOpen());
  // The reload shows the smaller folder; let the dialog's closing finish before the scene goes.
  ASSERT_TRUE(view.waitFor([&] { return !tab->viewModel()->isLoading(); }, 10000));
  view.wait(300);
}

// Nothing scrolls with three rows in a tall window: no scroll bar is drawn along the right edge.
TEST_F(StorageTabScene, DrawsNoScrollBarWhenNothingScrolls) {
  QQuickItem* scroll = view.item("storageScroll");
  // A precondition for the pixel check: if the rows did not fit, a scroll bar would be right to
  // appear.
  ASSERT_LT(view.item("storageColumn")->height() + 48, scroll->height()) << "the rows fit";
  const QImage frame = view.grab();
  const QColor bg0 = DSColor::bg0.toQColor();
  // Samples the twelve rightmost columns on every fourth line, from 4 to 712. Anything taller than
  // four pixels is hit at least once. The first differing pixel ends the test, so a visible bar
  // gives one message and not hundreds.
  for (int y = 4; y < 716; y += 4) {
    for (int x = 748; x < 760; ++x) {
      const QColor c = ViewHarness::pixelOf(frame, {double(x), double(y)});
      ASSERT_TRUE(colorNear(c, bg0, 3)) << "at " << x << "," << y << ": " << describe(c);
    }
  }
}

// With a screen reader on, the file-manager button and each row's menu are named and Tab reaches
// them.
TEST(StorageTabAccessibility, TheButtonsAndRowMenusAreNamedAndReachedByTab) {
  SeededDataFolder data;
  ViewHarness view({760, 720});
  // Nothing calls appear() here. The page has to load its rows by itself once it is shown with its
  // services.
  ASSERT_NE(view.loadSource("import QtQuick\nimport Kelvara.Settings\nStorageSettingsTab { }\n",
                            {{"services", QVariant::fromValue(data.services())}}),
            nullptr);
  ASSERT_TRUE(view.waitFor([&] { return findItem(view.root(), QStringLiteral("videoRow2")) != nullptr; }, 10000));
  std::vector<QQuickItem*> controls{view.item("revealBaseFolderButton")};
  // Entry 0 is the file-manager button, so the row menus are entries 1 to 3 and controls[1] below
  // belongs to the first row.
  for (int i = 0; i < 3; ++i) controls.push_back(view.item(view.item(QStringLiteral("videoRow%1").arg(i)), "rowMenuButton"));
  EXPECT_EQ(accessibilityProblems(view, controls), "");
  EXPECT_EQ(accessibleName(controls[1]), QStringLiteral("Storage actions"));
}

// The tab as the settings panel builds it: the panel's loader hands the services over only once
// the page exists, on every visit.
TEST(StorageTabInThePanel, ShowsTheFoldersOnEveryVisit) {
  SeededDataFolder data;
  ViewHarness view({960, 720});
  // The panel reports a clicked tab through onSelectionEdited, and the owner writes it back into
  // selection. Without that handler the owner's tab would stay at 0.
  const QByteArray scene = R"(
import QtQuick
import Kelvara.Settings
Item {
    id: owner
    property int tab: 0
    property var services
    SettingsView {
        anchors.fill: parent
        selection: owner.tab
        services: owner.services
        onSelectionEdited: (t) => owner.tab = t
    }
}
)";
  ASSERT_TRUE(view.loadSource(scene, {{"services", QVariant::fromValue(data.services())}}));
  // Gives 0 while the page does not exist, since the loop condition tests the pointer. It looks
  // for up to five rows, so a surplus row would not pass as three.
  auto shownRows = [&] {
    QQuickItem* page = findItem(view.root(), QStringLiteral("storageSettingsTab"));
    int rows = 0;
    for (int i = 0; page && i < 5; ++i) rows += findItem(page, QStringLiteral("videoRow%1").arg(i)) ? 1 : 0;
    return rows;
  };
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    view.click(view.item("settingsTab:1"));
    ASSERT_TRUE(view.waitFor([&] { return shownRows() == 3; }, 10000)) << "rows shown: " << shownRows();
    // Looked up again on each visit, because the page of the previous visit has been removed by
    // then.
    QQuickItem* page = findItem(view.root(), QStringLiteral("storageSettingsTab"));
    EXPECT_FALSE(findItem(page, QStringLiteral("noStoredClipsRow")));
    EXPECT_NE(view.item(page, "totalUsedText")->property("text").toString(), formatByteCountFileStyle(0));
    view.click(view.item("settingsTab:0"));
    // Waiting until the page is gone makes the next visit build a new one, which is the case under
    // test.
    ASSERT_TRUE(view.waitFor([&] { return !findItem(view.root(), QStringLiteral("storageSettingsTab")); }));
  }
  view.click(view.item("settingsTab:1"));
  ASSERT_TRUE(view.waitFor([&] { return shownRows() == 3; }, 10000));
  view.saveScreenshot();
}

}  // namespace
}  // namespace kelvara::testing
