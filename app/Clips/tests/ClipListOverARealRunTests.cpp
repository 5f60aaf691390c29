// The clip list's view model over one video analysed and rendered for real: the talking-head
// fixture through the real orchestrator and passes (scripted speech and cloud answers), rendered
// by the real engine (x264 ultrafast), in a real SQLite file. Each test works on its own copy of
// that library, so what one test deletes or renders no other test sees.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Media/FrameSampler.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/tests/AnalysedClips.h"
#include "tests/support/ImmutableEntry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;

class ClipListOverARealRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { makeAnalysedVideo(); }
  static void TearDownTestSuite() { dropAnalysedVideo(); }
  void SetUp() override {
    if (!analysed_clips::analysed) GTEST_SKIP() << "fixture missing: talking-head.mp4";
  }
};

// The load: the rendered rows in start order, each with its file; a still the folder lacks is
// made (540 × 960), one it has is kept as it is, and every card points at its still.
TEST_F(ClipListOverARealRun, LoadsTheClipsInStartOrderAndFillsInTheMissingStill) {
  Library lib;
  // Which clip is which is known only after a first look at the rows.
  lib.load();
  const ClipID first = lib.clip(0);
  const ClipID second = lib.clip(1);
  ASSERT_TRUE(waitUntil([&] { return lib.stillsPointed(); }, 30000));
  fs::remove(lib.file(FileName::vstill(first)));
  const auto keptStill = platform::files::readFile(lib.file(FileName::vstill(second)));
  const auto keptTime = fs::last_write_time(lib.file(FileName::vstill(second)));

  lib.vm->load();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(lib.file(FileName::vstill(first))) && lib.stillsPointed(); }, 60000));

  const auto& clips = lib.vm->candidates();
  EXPECT_LT(clips[0].startSeconds, clips[1].startSeconds);
  EXPECT_EQ(lib.vm->availableRenderIds(), (std::set<ClipID>{first, second}));
  EXPECT_EQ(lib.vm->displayed()->rowCount(), 2);
  const QImage made(QString::fromStdString(lib.file(FileName::vstill(first)).string()));
  EXPECT_EQ(made.size(), QSize(540, 960));
  EXPECT_EQ(platform::files::readFile(lib.file(FileName::vstill(second))), keptStill);
  EXPECT_EQ(fs::last_write_time(lib.file(FileName::vstill(second))), keptTime);
  const auto url = lib.vm->displayed()->data(lib.vm->displayed()->index(0, 0), CandidateListModel::thumbnailUrlRole).toUrl();
  EXPECT_EQ(url.toLocalFile().toStdString(), lib.file(FileName::vstill(clips[0].id)).string());
}

// Apply after a caption line edit: the clip is rendered again for real with the new words in
// its caption band, the verdict is in SQLite, the edit in "clip_edits.json", and the editor
// closes onto the preview of the new render.
TEST_F(ClipListOverARealRun, ApplyAfterACaptionEditRerendersTheClipWithTheNewWords) {
  Library lib;
  // A clip once rendered degraded: a clean render of it is no longer so.
  lib.database->write([&](platform::Database& db) {
    db.execute("UPDATE candidates SET stage = 'degraded' WHERE video_id = ?", {lib.video.id.uuidString()});
  });
  lib.load();
  ASSERT_EQ(lib.vm->candidates()[0].stage, CandidateStage::degraded);
  const QString id = lib.id(0);
  const ClipID clip = lib.clip(0);
  const Candidate candidate = lib.vm->candidates()[0];
  lib.vm->openEditor(id);
  lib.vm->loadCaptionCues(id);
  const auto cues = lib.vm->clipCaptionCues().at(clip);
  ASSERT_FALSE(cues.empty());
  const fs::path render = lib.file(FileName::render(clip));
  const auto before = platform::files::readFile(render);
  const double at = (cues[0].startTime + cues[0].endTime) / 2 - candidate.startSeconds;
  const auto frameBefore = frameAt(render, at);

  lib.vm->setCaptionLine(id, 0, QStringLiteral("WWWW MMMM WWWW MMMM"));
  ASSERT_EQ(lib.vm->changeCount(id), 1);
  lib.vm->applyAndRerender(id);
  EXPECT_TRUE(lib.vm->isRendering(id));
  ASSERT_TRUE(waitUntil([&] { return !lib.vm->isRendering(id); }, 240000));
  ASSERT_EQ(lib.vm->renderError(id), QString());

  EXPECT_FALSE(platform::files::readFile(render) == before);
  const auto frameAfter = frameAt(render, at);
  ASSERT_EQ(frameAfter.width, 1080);
  ASSERT_EQ(frameAfter.height, 1920);
  // The captions sit in the lower part of the frame; the picture above them is the same source.
  EXPECT_GT(bandDifference(frameBefore, frameAfter, 1100, 1800), 2.0);

  const auto verdict = lib.vm->candidates()[0].framingIssue;
  EXPECT_EQ(lib.framingColumn(clip), verdict ? std::optional<std::string>(std::string(toRaw(*verdict))) : std::nullopt);
  EXPECT_EQ(lib.vm->candidates()[0].stage, CandidateStage::rendered);
  EXPECT_EQ(lib.vm->candidates()[1].stage, CandidateStage::degraded);
  EXPECT_EQ(lib.database->read([&](platform::Database& db) {
    return db.fetchValue<std::string>("SELECT stage FROM candidates WHERE id = ?", {clip.uuidString()});
  }),
            std::optional<std::string>("rendered"));
  const auto document = lib.editsDocument();
  EXPECT_EQ(document.at("schemaVersion"), 1);
  const auto& edit = document.at("edits").at(clip.uuidString());
  EXPECT_EQ(edit.at("captionTextOverrides").at(0), "WWWW MMMM WWWW MMMM");
  EXPECT_FALSE(edit.contains("taglineText"));
  EXPECT_TRUE(lib.vm->isEdited(id));
  EXPECT_FALSE(lib.vm->hasUnappliedChanges(id));
  EXPECT_EQ(lib.vm->pendingPreviewId(), id);
  EXPECT_EQ(lib.vm->drawerId(), QString());
  lib.vm->openPendingPreview();
  EXPECT_EQ(lib.vm->previewUrl().toLocalFile().toStdString(), render.string());
  EXPECT_FALSE(lib.vm->clipCaptionCues().contains(clip));  // read again when the editor next needs them

  // Back to the AI default and applied: rendered again, and the clip is no longer edited.
  lib.vm->resetEdits(id);
  EXPECT_TRUE(lib.vm->hasUnappliedChanges(id));
  lib.vm->applyAndRerender(id);
  ASSERT_TRUE(waitUntil([&] { return !lib.vm->isRendering(id); }, 240000));
  ASSERT_EQ(lib.vm->renderError(id), QString());
  EXPECT_FALSE(lib.vm->isEdited(id));
  EXPECT_EQ(lib.vm->editedCount(), 0);
  EXPECT_TRUE(lib.editsDocument().at("edits").empty());
}

// A re-render that fails keeps everything as it was: the render, the edits file, the editor
// and the user's edit, with the message the editor shows.
TEST_F(ClipListOverARealRun, AFailedRerenderLeavesEverythingAsItWas) {
  enum class Break { transcriptGone, settingsGone, settingsDamaged, folderUnwritable };
  const std::map<Break, const char*> names{{Break::transcriptGone, "the transcript is gone"},
                                           {Break::settingsGone, "the render settings are gone"},
                                           {Break::settingsDamaged, "the render settings are damaged"},
                                           {Break::folderUnwritable, "the folder cannot be written"}};
  for (const auto& [how, name] : names) {
    SCOPED_TRACE(name);
    Library lib;
    lib.load();
    const QString id = lib.id(1);
    const ClipID clip = lib.clip(1);
    lib.vm->openEditor(id);
    lib.vm->setTaglineText(id, QStringLiteral("My own words"));
    if (how == Break::transcriptGone) fs::remove(lib.file(FileName::pass2Transcript));
    if (how == Break::settingsGone) fs::remove(lib.file(FileName::renderSettings));
    if (how == Break::settingsDamaged) {
      platform::files::writeFileAtomically(lib.file(FileName::renderSettings), R"({"schemaVersion": 4, "captionSty)");
    }
    const auto render = platform::files::readFile(lib.file(FileName::render(clip)));
    const auto files = lib.files();
    const auto framing = lib.framingColumn(clip);
    std::optional<UnwritableFolder> locked;
    if (how == Break::folderUnwritable) {
      locked.emplace(lib.store->directory(lib.video.id));
      if (!locked->ok()) {
        ADD_FAILURE() << "the artifact folder could not be made unwritable";
        continue;
      }
    }

    lib.vm->applyAndRerender(id);
    ASSERT_TRUE(waitUntil([&] { return !lib.vm->isRendering(id); }, 240000));
    locked.reset();
    const QString message = lib.vm->renderError(id);
    if (how != Break::folderUnwritable) {
      EXPECT_EQ(message, QStringLiteral("This clip was made by an older version of Kelvara. Re-process the video to edit it."));
    } else {
      // What went wrong, not a blame on the video's saved data, and no debug text.
      EXPECT_TRUE(message.contains(QStringLiteral("could not write"))) << message.toStdString();
      EXPECT_FALSE(message.contains(QStringLiteral("PipelineError"))) << message.toStdString();
    }
    EXPECT_TRUE(platform::files::readFile(lib.file(FileName::render(clip))) == render);
    EXPECT_EQ(lib.files(), files);
    EXPECT_EQ(lib.framingColumn(clip), framing);
    EXPECT_EQ(lib.vm->drawerId(), id);
    EXPECT_EQ(lib.vm->pendingPreviewId(), QString());
    EXPECT_TRUE(lib.vm->hasUnappliedChanges(id));
    EXPECT_FALSE(lib.vm->isEdited(id));
  }
}

// Text no one types but anyone can paste: a caption line of 10,000 characters and a tagline of
// emoji and three scripts render whole, and the edits file keeps them byte for byte.
TEST_F(ClipListOverARealRun, AHugeCaptionLineAndAnEmojiAndCjkTaglineRender) {
  Library lib;
  lib.load();
  const QString id = lib.id(0);
  const ClipID clip = lib.clip(0);
  lib.vm->openEditor(id);
  lib.vm->loadCaptionCues(id);
  ASSERT_FALSE(lib.vm->clipCaptionCues().at(clip).empty());
  const QString huge = QStringLiteral("word ").repeated(2000);
  const QString tagline = QString::fromUtf8("微笑 \xF0\x9F\x98\x80 한국어 テスト");
  lib.vm->setCaptionLine(id, 0, huge);
  lib.vm->setTaglineText(id, tagline);
  const fs::path render = lib.file(FileName::render(clip));
  const auto before = platform::files::readFile(render);

  lib.vm->applyAndRerender(id);
  ASSERT_TRUE(waitUntil([&] { return !lib.vm->isRendering(id); }, 240000));
  ASSERT_EQ(lib.vm->renderError(id), QString());
  EXPECT_FALSE(platform::files::readFile(render) == before);
  const auto frame = frameAt(render, 1.0);
  EXPECT_EQ(frame.width, 1080);
  EXPECT_EQ(frame.height, 1920);
  const auto document = lib.editsDocument();
  const auto& edit = document.at("edits").at(clip.uuidString());
  EXPECT_EQ(edit.at("captionTextOverrides").at(0), huge.toStdString());
  EXPECT_EQ(edit.at("taglineText"), tagline.toStdString());
  EXPECT_FALSE(lib.vm->hasUnappliedChanges(id));
}

// Deleting a clip removes exactly its row, its five files and its member of the edits file;
// the other clip keeps all of its own.
TEST_F(ClipListOverARealRun, DeleteRemovesExactlyThatClipsRowFilesAndEdit) {
  Library lib;
  const auto ids = lib.rowIds();
  ASSERT_EQ(ids.size(), 2u);
  const ClipID gone = ids[0];
  const ClipID kept = ids[1];
  platform::Json document = {{"schemaVersion", 1}, {"edits", platform::Json::object()}};
  for (const auto& clip : {gone, kept}) {
    document["edits"][clip.uuidString()] = {{"taglineIndex", 0}, {"captionsEnabled", false}, {"taglineEnabled", true},
                                            {"introEnabled", true}};
  }
  lib.store->writeJson(document, FileName::clipEdits, lib.video.id);
  // Every per-clip file of both clips is there, so a removal too many would show.
  for (const auto& clip : {gone, kept}) {
    for (const auto& name : {FileName::thumb(clip), FileName::cropTrack(clip)}) {
      if (!fs::exists(lib.file(name))) std::ofstream(lib.file(name)) << "x";
    }
  }
  lib.load();
  ASSERT_EQ(lib.vm->editedCount(), 2);
  const auto filesBefore = lib.files();
  const std::set<std::string> goneFiles{FileName::render(gone), FileName::vstill(gone), FileName::thumb(gone),
                                        FileName::captions(gone), FileName::cropTrack(gone)};
  for (const auto& name : goneFiles) ASSERT_TRUE(filesBefore.contains(name)) << name;
  lib.vm->toggleSelection(QString::fromStdString(gone.uuidString()));
  lib.vm->openEditor(QString::fromStdString(gone.uuidString()));

  lib.vm->deleteClip(QString::fromStdString(gone.uuidString()));
  ASSERT_TRUE(waitUntil([&] { return lib.vm->candidates().size() == 1; }, 20000));

  std::set<std::string> expected;
  std::set_difference(filesBefore.begin(), filesBefore.end(), goneFiles.begin(), goneFiles.end(),
                      std::inserter(expected, expected.end()));
  expected.insert(FileName::clipEdits);
  EXPECT_EQ(lib.files(), expected);
  EXPECT_EQ(lib.rows(), 1);
  EXPECT_EQ(lib.vm->candidates()[0].id, kept);
  const auto edits = lib.editsDocument().at("edits");
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_TRUE(edits.contains(kept.uuidString()));
  EXPECT_EQ(lib.vm->editedCount(), 1);
  EXPECT_EQ(lib.vm->selectedCount(), 0);
  EXPECT_EQ(lib.vm->focusedCandidateId(), QString());
  EXPECT_EQ(lib.vm->drawerId(), QString());
  EXPECT_EQ(lib.vm->displayed()->rowCount(), 1);
}

// Two clips applied at once both render and both edits are saved; while a clip renders, a
// second apply of it and its deletion do nothing.
TEST_F(ClipListOverARealRun, TwoClipsApplyAtOnceAndARenderingClipIsLeftAlone) {
  Library lib;
  lib.load();
  const QString first = lib.id(0);
  const QString second = lib.id(1);
  lib.vm->setCaptionsEnabled(first, false);
  lib.vm->setTaglineEnabled(second, false);
  QSignalSpy states(lib.vm.get(), &CandidatesViewModel::renderStateChanged);
  lib.vm->applyAndRerender(first);
  lib.vm->applyAndRerender(second);
  lib.vm->applyAndRerender(first);
  lib.vm->deleteClip(first);
  EXPECT_TRUE(lib.vm->isRendering(first));
  EXPECT_TRUE(lib.vm->isRendering(second));
  EXPECT_EQ(states.count(), 2);
  ASSERT_TRUE(waitUntil([&] { return !lib.vm->isRendering(first) && !lib.vm->isRendering(second); }, 240000));
  EXPECT_EQ(lib.vm->renderError(first), QString());
  EXPECT_EQ(lib.vm->renderError(second), QString());
  EXPECT_EQ(lib.vm->candidateCount(), 2);
  EXPECT_EQ(lib.rows(), 2);
  const auto edits = lib.editsDocument().at("edits");
  EXPECT_EQ(edits.at(first.toStdString()).at("captionsEnabled"), false);
  EXPECT_EQ(edits.at(second.toStdString()).at("taglineEnabled"), false);
  EXPECT_EQ(lib.vm->editedCount(), 2);
}

// A still being made for a clip that is deleted meanwhile leaves no file behind.
TEST_F(ClipListOverARealRun, AStillForAClipDeletedMeanwhileLeavesNoFile) {
  Library lib;
  const auto ids = lib.rowIds();
  ASSERT_EQ(ids.size(), 2u);
  for (const auto& clip : ids) fs::remove(lib.file(FileName::vstill(clip)));
  lib.vm->load();  // makes both stills, the first one first
  ASSERT_TRUE(waitUntil([&] { return lib.vm->candidateCount() == 2; }, 30000));
  lib.vm->deleteClip(QString::fromStdString(ids[0].uuidString()));
  // The stills are made in order, so once the second is there the first has been dealt with.
  ASSERT_TRUE(waitUntil([&] { return lib.vm->candidateCount() == 1 && fs::exists(lib.file(FileName::vstill(ids[1]))); },
                        60000));
  EXPECT_FALSE(fs::exists(lib.file(FileName::vstill(ids[0]))));
}

}  // namespace
}  // namespace kelvara::testing
