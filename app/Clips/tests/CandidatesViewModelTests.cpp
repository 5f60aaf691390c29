// The view model over a scratch library (a real SQLite file and artifact folder): what the load
// shows and leaves out, the observation rule, how the list model moves rows instead of resetting,
// "clip_edits.json" with bad members, one model per video, a failed delete and the app-wide
// requests it posts.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/EventLoopWait.h"

Q_IMPORT_QML_PLUGIN(Kelvara_ClipsPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using FileName = ArtifactStore::FileName;
using Role = CandidateListModel::Role;

struct Screen {
  ScratchLibrary lib;
  LibraryVideo video = lib.addVideo("talk");
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();

  Screen() {
    ServiceHandles services;
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    vm->setServices(services);
    vm->setVideo(LibraryVideoItem::toVariant(video));
  }
  /// A rendered clip row with taglines and a rank.
  ClipID addClip(double start, std::optional<std::int64_t> rank = std::nullopt, std::int64_t score = 3) {
    const ClipID clip = lib.addCandidate(video, score, start);
    lib.database->write([&](platform::Database& db) {
      db.execute("UPDATE candidates SET rank = ?, hooks_json = ? WHERE id = ?",
                 {rank ? platform::DatabaseValue(*rank) : platform::DatabaseValue(),
                  std::string(R"([{"text":"first","integrityCheckPassed":true},{"text":"second","integrityCheckPassed":true}])"),
                  clip.uuidString()});
    });
    return clip;
  }
  void writeEdits(const Json& document) {
    lib.writeFile(lib.artifacts->url(FileName::clipEdits, video.id), document.dump());
  }
  Json readEdits() const {
    return platform::json::parse(platform::files::readFile(lib.artifacts->url(FileName::clipEdits, video.id)));
  }
  static QString text(const ClipID& c) { return QString::fromStdString(c.uuidString()); }
  QVariant role(int row, int role) const { return vm->displayed()->data(vm->displayed()->index(row, 0), role); }
};

Json edit(std::int64_t index, bool captions = true) {
  return {{"taglineIndex", index}, {"captionsEnabled", captions}, {"taglineEnabled", true}, {"introEnabled", true}};
}

// Waits for the next finished load of `vm`.
void loadAndWait(CandidatesViewModel& vm) {
  QSignalSpy selection(&vm, &CandidatesViewModel::selectionChanged);
  vm.load();
  ASSERT_TRUE(waitUntil([&] { return vm.loaded() && !selection.isEmpty(); }));
}

TEST(CandidatesLoad, ShowsTheVideosRenderedRowsInStartOrderAndKnowsWhichFilesAreThere) {
  Screen s;
  const ClipID late = s.addClip(40, 2);
  const ClipID early = s.addClip(5, 1);
  const ClipID fileGone = s.lib.addCandidate(s.video, 3, 20, true, false);
  s.lib.addCandidate(s.video, 3, 30, false);  // not rendered: never shown
  const ClipID folderPath = s.lib.addCandidate(s.video, 3, 50, true, false);
  fs::create_directories(s.lib.artifacts->url(FileName::render(folderPath), s.video.id));  // a folder, not a file
  const LibraryVideo other = s.lib.addVideo("other");
  s.lib.addCandidate(other, 5, 1);
  s.lib.database->write([&](platform::Database& db) {
    db.execute("INSERT INTO candidates (id, video_id, start_seconds, end_seconds, stage, source, render_path, created_at, "
               "updated_at) VALUES ('../../not-a-uuid', ?, 1, 2, 'rendered', 'localBasic', '/x', 'a', 'a')",
               {s.video.id.uuidString()});
  });

  loadAndWait(*s.vm);
  std::vector<ClipID> order;
  for (const auto& c : s.vm->candidates()) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<ClipID>{early, fileGone, late, folderPath}));
  EXPECT_EQ(s.vm->availableRenderIds(), (std::set<ClipID>{early, late}));
  EXPECT_EQ(s.vm->candidateCount(), 4);
  EXPECT_EQ(s.vm->exportCount(), 4);
  // bestFirst: ranked first, then the unranked by start.
  ASSERT_EQ(s.vm->displayed()->rowCount(), 4);
  EXPECT_EQ(s.role(0, Role::clipIdRole).toString(), Screen::text(early));
  EXPECT_EQ(s.role(1, Role::clipIdRole).toString(), Screen::text(late));
  EXPECT_EQ(s.role(1, Role::candidateIndexRole).toInt(), 2);
  EXPECT_EQ(s.role(1, Role::paletteSeedRole).toInt(), 2 * 17 + 3);
  EXPECT_EQ(s.role(1, Role::rankPositionRole).toInt(), 2);
  EXPECT_EQ(s.role(1, Role::rankCountRole).toInt(), 2);
  EXPECT_EQ(s.role(2, Role::rankPositionRole).toInt(), 0);
  EXPECT_TRUE(s.role(0, Role::renderAvailableRole).toBool());
  EXPECT_FALSE(s.role(3, Role::renderAvailableRole).toBool());
  EXPECT_EQ(s.role(0, Role::shownTaglineRole).toString(), QStringLiteral("first"));
  EXPECT_EQ(s.role(2, Role::qualityScoreRole).toInt(), 3);
  EXPECT_EQ(s.role(0, Role::stageRole).toString(), QStringLiteral("rendered"));
  // openPreview takes the stored path as it is; a clip not listed opens nothing.
  s.vm->openPreview(Screen::text(fileGone));
  EXPECT_EQ(s.vm->previewId(), Screen::text(fileGone));
  s.vm->dismissPreview();
  s.vm->openPreview(Screen::text(ClipID::random()));
  EXPECT_EQ(s.vm->previewId(), QString());
  EXPECT_EQ(s.vm->renderUrl(Screen::text(fileGone)), QUrl());
  EXPECT_FALSE(s.vm->renderUrl(Screen::text(early)).isEmpty());
}

// The rows are a file anyone with the user's rights can edit: a stored render or still path that
// leads out of the video's folder (directly or through a link) is never played or shown.
TEST(CandidatesLoad, StoredPathsOutsideTheVideosFolderAreIgnored) {
  Screen s;
  const fs::path elsewhere = makeTempDir("elsewhere");
  s.lib.writeFile(elsewhere / "private.mp4", "not ours");
  const ClipID inside = s.addClip(1, 1);
  const ClipID outside = s.addClip(2, 2);
  const ClipID linked = s.addClip(3, 3);
  const ClipID climbing = s.addClip(4, 4);
  const fs::path folder = s.lib.artifacts->directory(s.video.id);
  fs::create_symlink(elsewhere / "private.mp4", folder / "render_link.mp4");
  const auto setPaths = [&](const ClipID& clip, const fs::path& render, const fs::path& still) {
    s.lib.database->write([&](platform::Database& db) {
      db.execute("UPDATE candidates SET render_path = ?, thumbnail_path = ? WHERE id = ?",
                 {render.string(), still.string(), clip.uuidString()});
    });
  };
  setPaths(outside, elsewhere / "private.mp4", elsewhere / "private.mp4");
  setPaths(linked, folder / "render_link.mp4", folder / "render_link.mp4");
  setPaths(climbing, folder / ".." / ".." / "elsewhere" / "private.mp4", folder / "..");
  platform::LogCapture log;
  loadAndWait(*s.vm);

  ASSERT_EQ(s.vm->candidateCount(), 4);
  EXPECT_EQ(s.vm->availableRenderIds(), (std::set<ClipID>{inside}));
  for (const ClipID& clip : {outside, linked, climbing}) {
    SCOPED_TRACE(clip.uuidString());
    EXPECT_EQ(s.vm->renderUrl(Screen::text(clip)), QUrl());
    s.vm->openPreview(Screen::text(clip));
    EXPECT_EQ(s.vm->previewId(), QString());
  }
  for (int row = 0; row < 4; ++row) {
    const QUrl still = s.role(row, Role::thumbnailUrlRole).toUrl();
    EXPECT_TRUE(still.isEmpty() || still.toLocalFile().startsWith(QString::fromStdString(folder.string()))) << still.toString().toStdString();
  }
  EXPECT_TRUE(log.contains("outside the video's folder"));
}

// The observation rule: an equal write tells nobody; a change of a set or a map in place
// always tells; the delivery shortfall always tells; a live edit redraws its card's row.
TEST(CandidatesObservation, EqualWritesAreSilentAndInPlaceChangesAlwaysNotify) {
  Screen s;
  const ClipID a = s.addClip(1, 1);
  const ClipID b = s.addClip(2, 2);
  loadAndWait(*s.vm);
  QSignalSpy sort(s.vm.get(), &CandidatesViewModel::sortOrderChanged);
  QSignalSpy filter(s.vm.get(), &CandidatesViewModel::filterChanged);
  QSignalSpy mode(s.vm.get(), &CandidatesViewModel::viewModeChanged);
  QSignalSpy focus(s.vm.get(), &CandidatesViewModel::focusedCandidateIdChanged);
  QSignalSpy selection(s.vm.get(), &CandidatesViewModel::selectionChanged);
  QSignalSpy shortfall(s.vm.get(), &CandidatesViewModel::deliveryShortfallChanged);
  QSignalSpy rows(s.vm->displayed(), &QAbstractItemModel::dataChanged);
  QSignalSpy revision(s.vm.get(), &CandidatesViewModel::editRevisionChanged);

  s.vm->setSortOrderText(QStringLiteral("bestFirst"));
  s.vm->setFilterText(QStringLiteral("all"));
  s.vm->setViewModeText(QStringLiteral("grid"));
  s.vm->setSortOrderText(QStringLiteral("noSuchOrder"));
  s.vm->setFocusedCandidateId(QString());
  EXPECT_EQ(sort.count() + filter.count() + mode.count() + focus.count(), 0);
  s.vm->setViewModeText(QStringLiteral("list"));
  EXPECT_EQ(mode.count(), 1);

  s.vm->clearSelection();  // already empty, still tells
  EXPECT_EQ(selection.count(), 1);
  s.vm->toggleSelection(Screen::text(a));
  s.vm->toggleSelection(Screen::text(a));
  EXPECT_EQ(selection.count(), 3);
  EXPECT_EQ(s.vm->selectedCount(), 0);
  s.vm->selectAll();
  EXPECT_EQ(selection.count(), 4);
  EXPECT_TRUE(s.vm->allShownSelected());
  s.vm->selectAll();  // the same set: silent
  EXPECT_EQ(selection.count(), 4);

  const DiscoverPass::ShortfallReport report{10, 7, 7};
  s.vm->setDeliveryShortfall(report);
  s.vm->setDeliveryShortfall(report);
  EXPECT_EQ(shortfall.count(), 2);
  EXPECT_EQ(s.vm->deliveryShortfallMessage(),
            QStringLiteral("Found 7 strong moments that met the quality and boundary bar — you asked for up to 10."));
  s.vm->setDeliveryShortfall(DiscoverPass::ShortfallReport{10, 12, 8});
  EXPECT_EQ(s.vm->deliveryShortfallMessage(),
            QStringLiteral("2 more were found but skipped because their exact wording couldn't be matched to the audio."));

  // A live edit: the card's row is told, and what it shows has changed with no reload.
  rows.clear();
  s.vm->setTaglineText(Screen::text(b), QStringLiteral("my words"));
  ASSERT_FALSE(rows.isEmpty());
  const auto changed = rows.takeLast();
  EXPECT_EQ(changed.at(0).value<QModelIndex>().row(), 1);
  EXPECT_EQ(s.role(1, Role::shownTaglineRole).toString(), QStringLiteral("my words"));
  EXPECT_GT(revision.count(), 0);
  s.vm->selectTagline(1, Screen::text(b));
  EXPECT_EQ(s.role(1, Role::shownTaglineRole).toString(), QStringLiteral("second"));
  s.vm->selectTagline(-7, Screen::text(b));
  EXPECT_EQ(s.role(1, Role::shownTaglineRole).toString(), QStringLiteral("first"));
  rows.clear();
  s.vm->openEditor(Screen::text(a));
  EXPECT_EQ(s.vm->drawerId(), Screen::text(a));
  EXPECT_TRUE(s.role(0, Role::focusedRole).toBool());
  EXPECT_FALSE(rows.isEmpty());
}

// A re-sort moves rows, so every card keeps its delegate; the filter inserts and removes rows;
// only a load resets.
TEST(CandidatesList, AReSortMovesRowsAndTheFilterInsertsAndRemoves) {
  Screen s;
  std::vector<ClipID> clips;
  // Ranks against start times: best-first is the reverse of time order.
  for (int i = 0; i < 5; ++i) clips.push_back(s.addClip(10.0 * i, 5 - i));
  s.writeEdits({{"schemaVersion", 1}, {"edits", {{clips[1].uuidString(), edit(0, false)}, {clips[3].uuidString(), edit(1)}}}});
  loadAndWait(*s.vm);
  QAbstractItemModelTester tester(s.vm->displayed(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(s.vm->displayed(), &QAbstractItemModel::modelReset);
  QSignalSpy moves(s.vm->displayed(), &QAbstractItemModel::rowsMoved);
  QSignalSpy removals(s.vm->displayed(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserts(s.vm->displayed(), &QAbstractItemModel::rowsInserted);
  ASSERT_EQ(s.role(0, Role::clipIdRole).toString(), Screen::text(clips[4]));
  const QPersistentModelIndex card(s.vm->displayed()->index(0, 0));

  s.vm->setSortOrderText(QStringLiteral("timeInSource"));
  EXPECT_EQ(resets.count(), 0);
  EXPECT_GT(moves.count(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.role(i, Role::clipIdRole).toString(), Screen::text(clips[i]));
  EXPECT_EQ(card.row(), 4);  // the same card, now last
  EXPECT_EQ(s.role(4, Role::candidateIndexRole).toInt(), 5);

  s.vm->setFilterText(QStringLiteral("edited"));
  EXPECT_EQ(removals.count(), 3);
  ASSERT_EQ(s.vm->displayed()->rowCount(), 2);
  EXPECT_EQ(s.role(0, Role::clipIdRole).toString(), Screen::text(clips[1]));
  EXPECT_TRUE(s.role(0, Role::editedRole).toBool());
  EXPECT_EQ(s.vm->editedCount(), 2);
  s.vm->toggleSelection(Screen::text(clips[0]));  // hidden by the filter
  s.vm->selectAll();
  EXPECT_EQ(s.vm->selectedIds(), (std::set<ClipID>{clips[1], clips[3]}));
  s.vm->setFilterText(QStringLiteral("all"));
  EXPECT_EQ(inserts.count(), 3);
  EXPECT_EQ(s.vm->displayed()->rowCount(), 5);
  EXPECT_EQ(s.vm->exportCount(), 2);
  EXPECT_EQ(resets.count(), 0);
}

// "clip_edits.json" with damaged, unknown and foreign members: each good member loads, every
// other clip keeps what it had, and the next save keeps the members that could not be read.
TEST(CandidatesEdits, ADamagedMemberCostsOnlyItself) {
  Screen s;
  const ClipID good = s.addClip(1, 1);
  const ClipID outOfRange = s.addClip(2, 2);
  const ClipID damaged = s.addClip(3, 3);
  const ClipID deletedClip = ClipID::random();  // a member for a clip no longer listed
  Json broken = edit(0);
  broken.erase("introEnabled");
  Json unknownKeys = edit(1, false);
  unknownKeys["fromANewerVersion"] = "x";
  s.writeEdits({{"schemaVersion", 1},
                {"edits",
                 {{good.uuidString(), unknownKeys},
                  {outOfRange.uuidString(), edit(-1)},
                  {damaged.uuidString(), broken},
                  {deletedClip.uuidString(), edit(0, false)},
                  {"not a clip", edit(0, false)}}}});
  platform::LogCapture log;
  loadAndWait(*s.vm);

  EXPECT_TRUE(s.vm->isEdited(Screen::text(good)));
  EXPECT_TRUE(s.vm->isEdited(Screen::text(outOfRange)));
  EXPECT_FALSE(s.vm->isEdited(Screen::text(damaged)));
  EXPECT_EQ(s.vm->editedCount(), 2);  // the unlisted clip's edit is held but not counted
  EXPECT_EQ(s.vm->clipEdits().size(), 3u);
  EXPECT_EQ(s.vm->shownTagline(Screen::text(good)), QStringLiteral("second"));
  EXPECT_EQ(s.vm->shownTagline(Screen::text(outOfRange)), QStringLiteral("first"));
  EXPECT_FALSE(s.vm->hasUnappliedChanges(Screen::text(good)));
  bool logged = false;
  for (const auto& e : log.entries()) {
    logged = logged || (e.category == "App" && e.message.find(damaged.uuidString()) != std::string::npos);
  }
  EXPECT_TRUE(logged);

  s.vm->persistClipEdits();
  const auto members = s.readEdits().at("edits");
  EXPECT_EQ(members.size(), 5u);
  EXPECT_EQ(members.at(damaged.uuidString()), broken);
  EXPECT_EQ(members.at("not a clip"), edit(0, false));
  EXPECT_EQ(members.at(outOfRange.uuidString()).at("taglineIndex"), -1);
}

// One model per video: another video starts from nothing, and a file that has gone (a restyle
// removes it) takes the applied edits with it on the next load.
TEST(CandidatesEdits, AnotherVideoOrAMissingFileLeavesNoStaleEdits) {
  Screen s;
  const ClipID clip = s.addClip(1, 1);
  s.writeEdits({{"schemaVersion", 1}, {"edits", {{clip.uuidString(), edit(1)}}}});
  loadAndWait(*s.vm);
  ASSERT_EQ(s.vm->editedCount(), 1);
  s.vm->setSortOrderText(QStringLiteral("duration"));
  s.vm->openEditor(Screen::text(clip));
  s.vm->setCaptionsEnabled(Screen::text(clip), false);

  fs::remove(s.lib.artifacts->url(FileName::clipEdits, s.video.id));
  loadAndWait(*s.vm);
  EXPECT_EQ(s.vm->editedCount(), 0);
  EXPECT_TRUE(s.vm->clipEdits().empty());
  EXPECT_EQ(s.vm->drawerId(), Screen::text(clip));  // the same video keeps its screen state

  const LibraryVideo other = s.lib.addVideo("other");
  s.vm->setVideo(LibraryVideoItem::toVariant(other));
  EXPECT_EQ(s.vm->videoId(), QString::fromStdString(other.id.uuidString()));
  EXPECT_EQ(s.vm->candidateCount(), 0);
  EXPECT_EQ(s.vm->displayed()->rowCount(), 0);
  EXPECT_EQ(s.vm->drawerId(), QString());
  EXPECT_EQ(s.vm->sortOrder(), CandidateSortOrder::bestFirst);
  EXPECT_FALSE(s.vm->loaded());
  EXPECT_EQ(s.vm->changeCount(Screen::text(clip)), 0);
  s.vm->persistClipEdits();
  EXPECT_TRUE(s.lib.artifacts->readJson(FileName::clipEdits, other.id).at("edits").empty());
}

// A delete the database refuses tells the user and changes nothing: the clip, its files, its
// editor and its selection stay.
TEST(CandidatesDelete, AFailedDeleteSaysSoAndKeepsTheClip) {
  Screen s;
  const ClipID clip = s.addClip(1, 1);
  const auto still = s.lib.addArtifact(s.video, FileName::vstill(clip));
  s.lib.database->write([&](platform::Database& db) {
    db.execute("CREATE TRIGGER keep BEFORE DELETE ON candidates BEGIN SELECT RAISE(ABORT, 'kept'); END");
  });
  loadAndWait(*s.vm);
  s.vm->openEditor(Screen::text(clip));
  s.vm->toggleSelection(Screen::text(clip));
  s.vm->setPendingPreviewId(Screen::text(clip));
  platform::LogCapture log;

  s.vm->deleteClip(Screen::text(clip));
  ASSERT_TRUE(waitUntil([&] { return !s.vm->deleteError().isEmpty(); }));
  EXPECT_EQ(s.vm->candidateCount(), 1);
  EXPECT_EQ(s.vm->drawerId(), Screen::text(clip));
  EXPECT_EQ(s.vm->pendingPreviewId(), QString());
  EXPECT_EQ(s.vm->selectedCount(), 1);
  EXPECT_TRUE(fs::exists(still));
  EXPECT_TRUE(fs::exists(s.lib.artifacts->url(FileName::render(clip), s.video.id)));
  EXPECT_EQ(s.lib.rowCount("candidates", s.video), 1);
  bool logged = false;
  for (const auto& e : log.entries()) {
    logged = logged || e.message.rfind("Failed to delete clip " + clip.uuidString() + ": ", 0) == 0;
  }
  EXPECT_TRUE(logged);
  // Ids that are not clip ids touch nothing.
  s.vm->deleteClip(QStringLiteral("../render"));
  s.vm->toggleSelection(QStringLiteral("nope"));
  EXPECT_EQ(s.vm->selectedCount(), 1);
}

TEST(CandidatesRequests, PostsRestyleReanalyzeAndExportForTheShell) {
  Screen s;
  const ClipID a = s.addClip(1, 1);
  const ClipID b = s.addClip(2, 2);
  loadAndWait(*s.vm);
  std::vector<std::pair<QString, QVariantMap>> posted;
  const auto connection = QObject::connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted,
                                           [&](const QString& name, const QVariant&, const QVariantMap& info) {
                                             posted.emplace_back(name, info);
                                           });
  s.vm->postRestyle();
  s.vm->postReanalyze();
  s.vm->postExport();
  s.vm->toggleSelection(Screen::text(b));
  s.vm->toggleSelection(Screen::text(a));
  s.vm->postExport();
  QObject::disconnect(connection);
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0].first, app_notification::restyleVideo);
  EXPECT_EQ(app_notification::videoId(posted[0].second), s.video.id);
  EXPECT_EQ(posted[1].first, app_notification::reanalyzeVideo);
  EXPECT_EQ(app_notification::videoId(posted[1].second), s.video.id);
  EXPECT_EQ(posted[2].first, app_notification::exportClips);
  EXPECT_TRUE(app_notification::clipIds(posted[2].second).isEmpty());
  const QStringList ids = app_notification::clipIds(posted[3].second);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()), (QSet<QString>{Screen::text(a), Screen::text(b)}));
}

// As the screen declares it: services from the engine once they are ready, the video bound in
// QML, and the list reachable through `displayed` with its role names.
TEST(CandidatesFromQml, TakesItsServicesFromTheEngineAndLoadsTheBoundVideo) {
  Screen s;
  const ClipID clip = s.addClip(1, 1);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.rootContext()->setContextProperty(QStringLiteral("theVideo"), LibraryVideoItem::toVariant(s.video));
  QQmlComponent component(&engine);
  component.setData("import Kelvara.Clips\nCandidatesViewModel { video: theVideo\n"
                    "  property string shown: candidateCount > 0 ? sortOrder + '/' + filter + '/' + viewMode : '' }",
                    QUrl());
  std::unique_ptr<QObject> made(component.create());
  ASSERT_TRUE(made) << component.errorString().toStdString();
  auto* vm = qobject_cast<CandidatesViewModel*>(made.get());
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(made->property("videoId").toString(), QString::fromStdString(s.video.id.uuidString()));
  EXPECT_TRUE(made->property("hasLibraryVideo").toBool());
  vm->load();  // no services yet: nothing happens
  EXPECT_FALSE(vm->loaded());

  AppServices& registry = AppServices::of(engine);
  registry.provide(s.vm->services());
  registry.markReady();
  EXPECT_EQ(vm->services(), s.vm->services());
  QMetaObject::invokeMethod(vm, "load");
  ASSERT_TRUE(waitUntil([&] { return vm->loaded(); }));
  EXPECT_EQ(made->property("candidateCount").toInt(), 1);
  auto* list = made->property("displayed").value<QAbstractItemModel*>();
  ASSERT_NE(list, nullptr);
  const auto names = list->roleNames();
  for (const char* role : {"clipId", "candidateIndex", "startSeconds", "endSeconds", "thumbnailUrl", "paletteSeed",
                           "paletteIndex", "stage", "framingIssue", "renderAvailable", "selected", "edited", "focused",
                           "qualityScore", "hasColdOpen", "coldOpenSeconds", "shownTagline", "rankPosition", "rankCount",
                           "defectTexts"}) {
    EXPECT_TRUE(names.values().contains(QByteArray(role))) << role;
  }
  EXPECT_EQ(list->data(list->index(0, 0), names.key("clipId")).toString(), QString::fromStdString(clip.uuidString()));
  EXPECT_EQ(made->property("shown").toString(), QStringLiteral("bestFirst/all/grid"));
}

// The caption lines of a clip: read once from its caption file, edited line by line, compared
// with the AI's wording; a file that cannot be read leaves nothing to edit and is not read again.
TEST(CandidatesCaptions, LinesComeFromTheCaptionFileAndEditsAreComparedWithIt) {
  Screen s;
  const ClipID clip = s.addClip(1, 1);
  const ClipID unreadable = s.addClip(2, 2);
  std::vector<TranscriptSegment> cues(3);
  const char* texts[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    cues[i].id = Uuid::random();
    cues[i].text = texts[i];
    cues[i].tokens = {TranscriptToken{std::string(" ") + texts[i], 0, 1}};
  }
  s.lib.artifacts->write(ClipCaptionArtifact(clip.uuidString(), ContentLanguage::english, cues, CaptionTiming::anchored,
                                             std::nullopt, std::nullopt),
                         FileName::captions(clip), s.video.id);
  s.lib.addArtifact(s.video, FileName::captions(unreadable), R"({"schemaVersion": 6, "cues": []})");
  loadAndWait(*s.vm);
  const QString id = Screen::text(clip);

  EXPECT_FALSE(s.vm->isCaptionLineEdited(id, 0));  // cues not loaded yet
  EXPECT_TRUE(s.vm->captionLines(id).isEmpty());
  s.vm->loadCaptionCues(id);
  EXPECT_EQ(s.vm->captionLines(id), (QStringList{"one", "two", "three"}));
  EXPECT_EQ(s.vm->previewHighlightWord(id), QStringLiteral("one"));
  s.vm->setCaptionLine(id, 3, QStringLiteral("past the end"));
  s.vm->setCaptionLine(id, -1, QStringLiteral("before the start"));
  EXPECT_EQ(s.vm->changeCount(id), 0);
  s.vm->setCaptionLine(id, 0, QStringLiteral(" new "));
  EXPECT_EQ(s.vm->captionLines(id), (QStringList{" new ", "two", "three"}));
  EXPECT_TRUE(s.vm->isCaptionLineEdited(id, 0));
  EXPECT_FALSE(s.vm->isCaptionLineEdited(id, 1));
  EXPECT_EQ(s.vm->changeCount(id), 1);
  EXPECT_EQ(s.vm->previewHighlightWord(id), QString());
  s.vm->setCaptionLine(id, 0, QStringLiteral("one"));  // back to the AI wording: no change
  EXPECT_FALSE(s.vm->isCaptionLineEdited(id, 0));
  EXPECT_FALSE(s.vm->hasUnappliedChanges(id));
  s.vm->resetCaptionText(id);
  EXPECT_EQ(s.vm->firstCaptionLine(id), QStringLiteral("one"));

  s.vm->loadCaptionCues(Screen::text(unreadable));
  EXPECT_FALSE(s.vm->hasCaptionCues(Screen::text(unreadable)));
  EXPECT_TRUE(s.vm->captionLines(Screen::text(unreadable)).isEmpty());
  s.lib.artifacts->write(ClipCaptionArtifact(unreadable.uuidString(), ContentLanguage::english, cues,
                                             CaptionTiming::anchored, std::nullopt, std::nullopt),
                         FileName::captions(unreadable), s.video.id);
  s.vm->loadCaptionCues(Screen::text(unreadable));  // cached as empty until an apply drops it
  EXPECT_FALSE(s.vm->hasCaptionCues(Screen::text(unreadable)));
}

// Which render the editor may play and whether it has a hook to preview.
TEST(CandidatesRenders, TheRenderUrlAndTheHookFollowTheFileAndTheAppliedEdit) {
  Screen s;
  const auto renderOf = [&](const ClipID& c) { return s.lib.artifacts->url(FileName::render(c), s.video.id).string(); };
  const struct {
    const char* name;
    double hookStartAfterClip;
    bool fileThere;
    std::optional<bool> appliedIntro;
    bool hasHook;
  } cases[] = {
      {"0.5 s in counts", 0.5, true, std::nullopt, true},
      {"0.4 s in is too early", 0.4, true, std::nullopt, false},
      {"no rendered file", 2, false, std::nullopt, false},
      {"applied with the intro off", 2, true, false, false},
      {"applied with the intro on", 2, true, true, true},
  };
  std::vector<Candidate> clips;
  std::set<ClipID> rendered;
  for (const auto& c : cases) {
    Candidate clip;
    clip.id = ClipID::random();
    clip.videoId = s.video.id;
    clip.startSeconds = 10;
    clip.endSeconds = 40;
    clip.coldOpen = ColdOpen{"quote", 10 + c.hookStartAfterClip, 14};
    clip.renderPath = renderOf(clip.id);
    if (c.fileThere) rendered.insert(clip.id);
    clips.push_back(clip);
  }
  s.vm->setCandidates(clips);
  s.vm->setAvailableRenderIds(rendered);
  Json edits = Json::object();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].appliedIntro) continue;
    Json e = edit(0);
    e["introEnabled"] = *cases[i].appliedIntro;
    edits[clips[i].id.uuidString()] = e;
  }
  s.writeEdits({{"schemaVersion", 1}, {"edits", edits}});
  s.vm->loadEditState();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QString id = Screen::text(clips[i].id);
    // The card's hook length is the cold open's own (end − start), not its end within the clip.
    const int row = s.vm->displayedModel().rowOf(clips[i].id);
    EXPECT_DOUBLE_EQ(s.role(row, Role::coldOpenSecondsRole).toDouble(), 4 - cases[i].hookStartAfterClip);
    // The live switch does not change what the rendered file holds.
    s.vm->setIntroEnabled(id, !cases[i].appliedIntro.value_or(true));
    EXPECT_EQ(s.vm->renderedClipHasHook(id), cases[i].hasHook);
    EXPECT_EQ(s.vm->renderUrl(id).isEmpty(), !cases[i].fileThere);
  }
  // A project whose cold open is off renders no teaser, whatever the clip's switch.
  RenderSettings noColdOpen;
  noColdOpen.coldOpenEnabled = false;
  s.lib.writeFile(s.lib.artifacts->url(FileName::renderSettings, s.video.id), noColdOpen.toJson().dump());
  s.vm->loadEditState();
  ASSERT_FALSE(s.vm->projectColdOpenEnabled());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(s.vm->renderedClipHasHook(Screen::text(clips[i].id)));
  }
  // openPreview takes the stored path whatever the file; a clip without one opens nothing.
  clips[0].renderPath.reset();
  s.vm->setCandidates(clips);
  s.vm->openPreview(Screen::text(clips[0].id));
  EXPECT_EQ(s.vm->previewId(), QString());
  s.vm->openPreview(Screen::text(clips[2].id));
  EXPECT_EQ(s.vm->previewUrl().toLocalFile().toStdString(), renderOf(clips[2].id));
}

}  // namespace
}  // namespace kelvara::testing
