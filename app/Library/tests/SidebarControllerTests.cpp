// The sidebar's rules: duration texts, the delete message, the rail's sign-in icon, keyboard
// steps through the rows, the row a video becomes, and what a delete leaves selected, over a
// real library model on a scratch SQLite file.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/DesignSystem/SymbolPainter.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/SidebarController.h"
#include "app/Library/SidebarRowModel.h"
#include "app/Library/tests/LibraryServices.h"
#include "app/Shell/MainNavigationModel.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/EventLoopWait.h"
#include "tests/support/qt/SymbolInk.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

TEST(SidebarRules, DurationTextTruncatesAndNeverPadsTheMinutes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::optional<double> seconds;
    const char* text;
  } cases[] = {
      {0, "0:00"},     {59.9, "0:59"},  {60, "1:00"},   {125, "2:05"},  {3725, "62:05"},
      {-0.5, "0:00"},  {-65, ""},       {std::nullopt, ""}, {nan, ""},  {inf, ""},
      {-inf, ""},      {1e300, ""},     {9.3e18, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : "none");
    EXPECT_EQ(sidebar::durationText(c.seconds), QString::fromUtf8(c.text));
  }
}

TEST(SidebarRules, TheDeleteMessageNamesTheTitleInStraightQuotes) {
  EXPECT_EQ(sidebar::deleteMessage(QStringLiteral("Talk \u201cone\u201d %1")),
            QStringLiteral("This will permanently delete \"Talk \u201cone\u201d %1\" and all associated artifacts, "
                           "candidates, and processing data."));
}

TEST(SidebarRules, TheRailOffersSignInOnlyWhenSignedOutWithTheSettingsClosed) {
  EXPECT_TRUE(sidebar::railShowsSignIn(false, false));
  EXPECT_FALSE(sidebar::railShowsSignIn(true, false));
  EXPECT_FALSE(sidebar::railShowsSignIn(false, true));
  EXPECT_FALSE(sidebar::railShowsSignIn(true, true));
}

TEST(SidebarRules, KeyboardStepsStopAtTheEndsAndStartFromTheEdgeWithoutASelection) {
  const QStringList ids{"A", "B", "C"};
  const struct {
    QString current;
    int step;
    QString next;
  } cases[] = {
      {"B", 1, "C"}, {"B", -1, "A"}, {"C", 1, "C"}, {"A", -1, "A"}, {"", 1, "A"}, {"", -1, "C"}, {"gone", 1, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.current + " " + QString::number(c.step)).toStdString());
    EXPECT_EQ(sidebar::neighbour(ids, c.current, c.step), c.next);
  }
  EXPECT_EQ(sidebar::neighbour({}, "A", 1), "");
}

TEST(SidebarRules, ARowCarriesThePosterOnlyWhenRecordedAndTheIdsPlaceholderLook) {
  LibraryVideo v;
  v.id = VideoID(*Uuid::parse("00000000-0000-0000-0000-000000000000"));
  v.title = "Keynote";
  v.durationSeconds = 3725;
  QVariantMap row = sidebar::row(v);
  EXPECT_EQ(row.value("id").toString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(row.value("title").toString(), "Keynote");
  EXPECT_EQ(row.value("duration").toString(), "62:05");
  EXPECT_TRUE(row.value("poster").toUrl().isEmpty()) << "no poster recorded";
  // The nil id hashes to 0x88201fb960ff6465: palette 5, and the seed's low 32 bits.
  EXPECT_EQ(row.value("seed").toDouble(), double(0x60ff6465));
  const QVariantList palette = row.value("palette").toList();
  ASSERT_EQ(palette.size(), 3);
  EXPECT_EQ(palette.at(0).value<QColor>(), placeholderPalettes().at(5).at(0).toQColor());
  EXPECT_EQ(palette.at(2).value<QColor>(), placeholderPalettes().at(5).at(2).toQColor());

  v.thumbnailPath = "../../elsewhere.jpg";  // the stored text is never a path
  row = sidebar::row(v);
  const fs::path expected = ArtifactStore::defaultBaseDirectory() / "00000000-0000-0000-0000-000000000000" / "video_thumb.jpg";
  EXPECT_EQ(row.value("poster").toUrl(), QUrl::fromLocalFile(QString::fromStdString(expected.string())));
}

// Videos "A", "B", … with ids of their own.
std::vector<LibraryVideo> lettered(std::size_t count) {
  std::vector<LibraryVideo> v(count);
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i].id = VideoID::random();
    v[i].title = std::string(1, static_cast<char>('A' + i));
  }
  return v;
}
// The rows' titles in row order, run together.
QString titlesOf(const SidebarRowModel& model) {
  QString out;
  for (const QVariant& row : model.list()) out += row.toMap().value("title").toString();
  return out;
}

// The rows change by removals, inserts and moves (never a reset), so a view keeps the delegates
// of the rows that stay; a row that stays but changed is told so, and only it.
TEST(SidebarRows, AChangedListMovesRowsInAndOutAndTellsOnlyTheChangedRow) {
  std::vector<LibraryVideo> v = lettered(4);
  SidebarRowModel model;
  model.setVideos(v);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  auto titles = [&] { return titlesOf(model); };
  ASSERT_EQ(titles(), "ABCD");

  const struct {
    const char* name;
    std::vector<std::size_t> shown;
    const char* titles;
    int removed, inserted, moved;
  } steps[] = {
      {"narrowed", {1, 3}, "BD", 2, 0, 0},
      {"widened again", {0, 1, 2, 3}, "ABCD", 0, 2, 0},
      {"reordered", {3, 2, 1, 0}, "DCBA", 0, 0, 3},
      {"narrowed and reordered", {0, 2}, "AC", 2, 0, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (QSignalSpy* spy : {&removed, &inserted, &moved, &changed}) spy->clear();
    std::vector<LibraryVideo> shown;
    for (std::size_t i : step.shown) shown.push_back(v[i]);
    model.setVideos(shown);
    EXPECT_EQ(titles(), step.titles);
    EXPECT_EQ(model.rowCount(), static_cast<int>(step.shown.size()));
    EXPECT_EQ(removed.count(), step.removed);
    EXPECT_EQ(inserted.count(), step.inserted);
    EXPECT_EQ(moved.count(), step.moved);
    EXPECT_EQ(changed.count(), 0) << "no row changed its values";
  }
  EXPECT_EQ(resets.count(), 0);

  // "C" renamed: its row (the second) alone is told, and reads the new title.
  v[2].title = "Z";
  model.setVideos({v[0], v[2]});
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(model.index(1).data(SidebarRowModel::sidebarRowRole).toMap().value("title").toString(), "Z");
  EXPECT_EQ(model.roleNames().value(SidebarRowModel::sidebarRowRole), "sidebarRow");
}

// Neighbouring rows come and go in one step each (a cleared filter brings hundreds back in a few
// inserts), and whatever the change, the rows end as asked and every signal fits the rows (the
// model tester checks each one). A video renamed while filtered out comes back renamed.
TEST(SidebarRows, NeighboursComeAndGoTogetherAndAnyChangeEndsAsAsked) {
  std::vector<LibraryVideo> v = lettered(8);
  SidebarRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto titles = [&] { return titlesOf(model); };
  auto show = [&](const std::vector<std::size_t>& which) {
    std::vector<LibraryVideo> shown;
    for (std::size_t i : which) shown.push_back(v[i]);
    model.setVideos(shown);
  };
  show({0, 1, 2, 3, 4, 5, 6, 7});
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

  using Rows = std::vector<std::pair<int, int>>;  // first and last row of each signal
  auto rowsOf = [](const QSignalSpy& spy) {
    Rows out;
    for (const QList<QVariant>& signal : spy) out.emplace_back(signal.at(1).toInt(), signal.at(2).toInt());
    return out;
  };

  show({3, 4});
  EXPECT_EQ(titles(), "DE");
  EXPECT_EQ(rowsOf(removed), (Rows{{5, 7}, {0, 2}})) << "F–H, then A–C";

  v[6].title = "Z";  // renamed while not shown
  show({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(titles(), "ABCDEFZH");
  EXPECT_EQ(rowsOf(inserted), (Rows{{0, 2}, {5, 7}})) << "A–C, then F–H";

  // Any subset in any order, from any other.
  std::mt19937 random(7);
  for (int step = 0; step < 300; ++step) {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (random() % 3 != 0) which.push_back(i);
    }
    if (random() % 2 == 0) std::shuffle(which.begin(), which.end(), random);
    show(which);
    QString expected;
    for (std::size_t i : which) expected += QString::fromStdString(v[i].title);
    ASSERT_EQ(titles(), expected) << "step " << step;
  }
}

// More rows coming in than a screenful (a filter cleared): every shown row leaves, the model says
// so (a view lays itself out then and keeps their delegates), and then every row comes in.
// Fewer come in the keyed way, without the signal.
TEST(SidebarRows, ManyRowsComingInFollowTheShownRowsLeaving) {
  std::vector<LibraryVideo> v(60);
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i].id = VideoID::random();
    v[i].title = "Episode " + std::to_string(i + 1);
  }
  SidebarRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<std::string> steps;
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
    steps.push_back("removed " + std::to_string(first) + "-" + std::to_string(last));
  });
  QObject::connect(&model, &SidebarRowModel::shownRowsLeft, [&] { steps.push_back("left"); });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    steps.push_back("inserted " + std::to_string(first) + "-" + std::to_string(last));
  });
  const std::vector<LibraryVideo> few(v.begin() + 20, v.begin() + 30);
  model.setVideos(few);
  steps.clear();

  model.setVideos(v);  // 50 come in
  EXPECT_EQ(steps, (std::vector<std::string>{"removed 0-9", "left", "inserted 0-59"}));
  ASSERT_EQ(model.rowCount(), 60);
  EXPECT_EQ(model.index(59).data(SidebarRowModel::sidebarRowRole).toMap().value("title").toString(), "Episode 60");

  steps.clear();
  model.setVideos(few);
  std::vector<LibraryVideo> some = few;
  some.insert(some.begin(), v.begin(), v.begin() + 20);  // 20 come in: the keyed way
  model.setVideos(some);
  EXPECT_EQ(steps, (std::vector<std::string>{"removed 30-59", "removed 0-19", "inserted 0-19"}));
}

// Every symbol the sidebar names is in the icon table and draws inside its square (a misspelt
// name would draw nothing, silently).
TEST(SidebarRules, EverySymbolTheSidebarNamesDrawsInsideItsSquare) {
  for (const char* name : {"plus", "sidebar.leading", "magnifyingglass", "arrow.clockwise", "paintbrush", "trash",
                           "person.crop.circle.badge.plus", "gear"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SymbolPainter::has(name));
    const SymbolInk ink = symbolInk(name, SymbolWeight::regular, 20, 32);
    EXPECT_GT(ink.inside, 20);
    EXPECT_EQ(ink.outside, 0);
  }
}

// A sidebar over a real library of three videos, with the window's navigation.
class SidebarDeletes : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setServices(libraryServices(lib));
    ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 3; }));
    controller.setLibraryViewModelObject(&model);
    controller.setNavigationObject(&navigation);
  }
  QString text(const LibraryVideo& v) const { return QString::fromStdString(v.id.uuidString()); }
  bool listed(const LibraryVideo& v) const {
    for (const auto& p : model.projects()) {
      if (p.id == v.id) return true;
    }
    return false;
  }
  // Confirms the alert for `v` and waits until the delete has been handled.
  void deleteThroughTheAlert(const LibraryVideo& v, bool expectGone) {
    controller.requestDelete(text(v));
    ASSERT_TRUE(controller.deleteConfirmationShown());
    ASSERT_TRUE(model.videoToDelete());
    EXPECT_EQ(model.videoToDelete()->id, v.id);
    QSignalSpy finished(&controller, &SidebarController::deleteFinished);
    controller.confirmDelete();
    EXPECT_FALSE(controller.deleteConfirmationShown()) << "the alert closes at once";
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(listed(v), !expectGone);
    EXPECT_EQ(controller.deleteFailure().isEmpty(), expectGone);
  }

  ScratchLibrary lib;
  LibraryVideo a = lib.addVideo("Alpha", 700000003);
  LibraryVideo b = lib.addVideo("Beta", 700000002);
  LibraryVideo c = lib.addVideo("Gamma", 700000001);
  LibraryViewModel model;
  AppNotificationCenter center;
  MainNavigationModel navigation{center};
  SidebarController controller{center};
};

TEST_F(SidebarDeletes, DeletingTheSelectedVideoClearsTheSelectionAndAnotherKeepsIt) {
  navigation.selectVideo(text(a));
  deleteThroughTheAlert(b, true);
  EXPECT_EQ(navigation.selectedVideoId(), text(a)) << "another video's delete leaves the selection";
  EXPECT_EQ(controller.count(), 2);

  deleteThroughTheAlert(a, true);
  EXPECT_EQ(navigation.selectedVideoId(), "");
  EXPECT_TRUE(controller.deleteFailure().isEmpty());
}

TEST_F(SidebarDeletes, ASelectionMadeWhileTheDeleteRunsIsLeftAlone) {
  navigation.selectVideo(text(a));
  controller.requestDelete(text(a));
  QSignalSpy finished(&controller, &SidebarController::deleteFinished);
  controller.confirmDelete();
  navigation.selectVideo(text(c));
  ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
  EXPECT_FALSE(listed(a));
  EXPECT_EQ(navigation.selectedVideoId(), text(c));
}

TEST_F(SidebarDeletes, CancellingDeletesNothingAndKeepsTheVideoNamed) {
  navigation.selectVideo(text(a));
  controller.requestDelete(text(a));
  controller.cancelDelete();
  EXPECT_FALSE(controller.deleteConfirmationShown());
  EXPECT_EQ(model.videoToDelete()->id, a.id) << "the next Delete replaces it";
  QTest::qWait(100);
  EXPECT_TRUE(listed(a));
  EXPECT_EQ(navigation.selectedVideoId(), text(a));
}

TEST_F(SidebarDeletes, ADeleteRefusedDuringTheAnalysisIsToldAndKeepsTheVideoSelected) {
  lib.addJob(a, JobStatus::running);
  const fs::path poster = lib.addArtifact(a, "video_thumb.jpg");
  navigation.selectVideo(text(a));
  deleteThroughTheAlert(a, false);
  EXPECT_EQ(controller.deleteFailure(),
            QStringLiteral("Its analysis is running. Cancel the analysis before deleting the video."));
  EXPECT_TRUE(listed(a));
  EXPECT_TRUE(fs::exists(poster));
  EXPECT_EQ(navigation.selectedVideoId(), text(a));
  controller.dismissDeleteFailure();
  EXPECT_TRUE(controller.deleteFailure().isEmpty());
}

TEST_F(SidebarDeletes, ReanalyzeAndRestyleSelectFirstThenPostTheVideoId) {
  struct Seen {
    QString name;
    QString selectedThen;
    std::optional<VideoID> id;
  };
  std::vector<Seen> seen;
  QObject::connect(&center, &AppNotificationCenter::posted, [&](const QString& name, const QVariant&, const QVariantMap& info) {
    seen.push_back({name, navigation.selectedVideoId(), app_notification::videoId(info)});
  });
  center.post(app_notification::openSettings);
  ASSERT_TRUE(navigation.showSettings());
  seen.clear();
  controller.reanalyze(text(b));
  controller.restyle(text(c));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "reanalyzeVideo");
  EXPECT_EQ(seen[0].selectedThen, text(b));
  EXPECT_EQ(seen[0].id, b.id);
  EXPECT_EQ(seen[1].name, "restyleVideo");
  EXPECT_EQ(seen[1].selectedThen, text(c));
  EXPECT_EQ(seen[1].id, c.id);
  EXPECT_FALSE(navigation.showSettings()) << "selecting closed the settings panel";
}

}  // namespace
}  // namespace kelvara::testing
