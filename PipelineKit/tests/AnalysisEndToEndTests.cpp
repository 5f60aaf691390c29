// A real video through Ingest → Evaluate: FFmpeg, PocketSphinx, OpenCV, a SQLite library and the
// cloud stand-in over HTTP, as `kelvara-tool analyze` runs it.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "PipelineKit/Analysis/AnalyzeVideo.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Passes/IngestPass.h"
#include "PipelineKit/tests/CloudSession.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/JsonKeys.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::Json;

using test::keysOf;

Json readJson(const fs::path& path) { return platform::json::parse(platform::files::readFile(path)); }

// Files of a folder that are not finished artifacts.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  // A folder that was never created has no leftovers, so a run stopped very early still passes.
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    // The directory iterator leaves out "." and "..", so a leading dot here means a hidden file,
    // which finished artifacts are not expected to be.
    if (name.ends_with(".tmp") || name.ends_with(".partial") || name.front() == '.') out.push_back(name);
  }
  return out;
}

std::vector<std::string> cropTracksIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("crop_track_", 0) == 0) out.push_back(name);
  }
  return out;
}

class AnalysisEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    video = testing::fixturesDir() / "talking-head.mp4";
    if (!fs::exists(video)) GTEST_SKIP() << "fixture missing: " << video << " (run tests/fixtures/make-fixtures)";
    cloud = std::make_unique<testing::CloudSession>();
    baseURL = std::make_unique<testing::ScopedEnv>("KELVARA_CLOUD_BASE_URL", cloud->server.baseURL());
    core = std::make_unique<CoreContainer>(testing::coreOptions(cloud->registration));
    services = core->analysisServices();
  }

  fs::path video;
  std::unique_ptr<testing::CloudSession> cloud;
  std::unique_ptr<testing::ScopedEnv> baseURL;
  std::unique_ptr<CoreContainer> core;
  AnalysisServices services;
};

// Runs all four analysis passes once and then checks their results against each other: the library
// row, the artifact files, the log, the clip times against the transcript, the crop tracks against
// the known motion of the face, and the returned clips against the evaluation. One run serves all
// the checks because the analysis is the slow part.
TEST_F(AnalysisEndToEnd, TalkingHeadFromImportToEvaluatedClipsWithCropTracksThatFollowTheFace) {
  std::set<PassType> reported;
  std::mutex m;
  // Must exist before the run starts, since the language checks further down look for lines logged
  // during it.
  platform::LogCapture log;
  // No language is given, so the run has to detect it; the "english" in the library row and the
  // probe lines in the log depend on that.
  const AnalysisResult result = analyzeVideo({video, PassType::evaluate, std::nullopt, PipelineConfig(30, 3)}, services,
                                             [&](PassType pass, double, const std::string&) {
                                               std::lock_guard lock(m);
                                               reported.insert(pass);
                                             });
  // The sets must be equal, so a pass that never reported and an additional one both fail.
  EXPECT_EQ(reported, (std::set<PassType>{PassType::ingest, PassType::transcribe, PassType::discover, PassType::evaluate}));

  // The library row and the folder.
  const auto row = services.database->read([&](platform::Database& db) {
    return LibraryVideoRecord::fetchOne(db, result.videoId.uuidString());
  });
  ASSERT_TRUE(row);
  // The path is stored absolute and normalised as text: "/a/./b.mp4" would be kept as "/a/b.mp4".
  EXPECT_EQ(row->filePath, fs::absolute(video).lexically_normal().string());
  EXPECT_EQ(row->contentLanguage, std::optional<std::string>("english"));
  EXPECT_EQ(result.artifactFolder, services.artifactStore.directory(result.videoId));

  // Every pass's artifact with its keys and schema version.
  ASSERT_EQ(result.artifacts.size(), 4u);
  // The artifacts come in pass order: ingest, transcribe, discover, evaluate. The size check above
  // must stay an ASSERT, as these four lines index without looking.
  const Json pass1 = readJson(result.artifacts[0].second);
  const Json pass2 = readJson(result.artifacts[1].second);
  const Json pass3 = readJson(result.artifacts[2].second);
  const Json pass4 = readJson(result.artifacts[3].second);
  // Key lists are compared whole, so an added key fails as well as a missing one. A deliberate
  // change of an artifact's format has to be repeated here, together with its schema version.
  EXPECT_EQ(keysOf(pass1), (std::vector<std::string>{"audioPath", "metadata", "schemaVersion", "videoId"}));
  EXPECT_EQ(pass1.at("schemaVersion"), 2);
  EXPECT_EQ(keysOf(pass2), (std::vector<std::string>{"language", "schemaVersion", "segments", "totalDuration", "videoId"}));
  EXPECT_EQ(pass2.at("schemaVersion"), 3);
  EXPECT_EQ(keysOf(pass3), (std::vector<std::string>{"candidates", "language", "schemaVersion", "shortfall", "videoId"}));
  EXPECT_EQ(pass3.at("schemaVersion"), 13);
  EXPECT_EQ(keysOf(pass4), (std::vector<std::string>{"evaluatedCandidates", "schemaVersion", "videoId"}));
  EXPECT_EQ(pass4.at("schemaVersion"), 5);
  for (const auto* doc : {&pass1, &pass2, &pass3, &pass4}) EXPECT_EQ(doc->at("videoId"), result.videoId.uuidString());
  EXPECT_TRUE(fs::exists(result.artifactFolder / "audio.m4a"));
  EXPECT_FALSE(fs::exists(result.artifactFolder / "pass2_transcript_partial.json"));
  EXPECT_TRUE(leftovers(result.artifactFolder).empty());
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  // The probe heard English with the only recogniser there is.
  EXPECT_TRUE(log.contains("Language probe chinese skipped: no recognizer for it on this computer"));
  EXPECT_TRUE(log.contains("Detected content language: english"));

  // Every clip is located in the transcript: it begins on a word's first letter and ends on a
  // word's last, and no clip the service returned was lost to anchor location.
  const auto transcript = TranscribePass::Output::fromJson(pass2);
  ASSERT_FALSE(transcript.segments.empty());
  // Exact doubles are looked up in these sets, with no tolerance. That works only while clip
  // limits are copied from token times; a limit that was recomputed or rounded would miss its word
  // by a tiny amount and fail.
  std::set<double> wordStarts, wordEnds;
  for (const auto& s : transcript.segments) {
    for (const auto& t : s.tokens) {
      wordStarts.insert(t.startTime);
      wordEnds.insert(t.endTime);
    }
  }
  const auto discovered = DiscoverPass::Output::fromJson(pass3);
  ASSERT_TRUE(discovered.shortfall);
  // Equal counts mean that each clip the curate step returned was also found in the transcript.
  EXPECT_EQ(discovered.shortfall->located, discovered.shortfall->curateReturned);
  ASSERT_FALSE(discovered.candidates.empty());
  ASSERT_TRUE(result.clips);
  ASSERT_EQ(result.clips->size(), discovered.candidates.size());
  std::set<std::string> expectedTracks;
  for (const auto& c : discovered.candidates) {
    EXPECT_TRUE(wordStarts.count(c.startSeconds)) << c.startSeconds;
    EXPECT_TRUE(wordEnds.count(c.endSeconds)) << c.endSeconds;
    EXPECT_FALSE(c.transcriptSlice.empty());
    // Collected here and compared with the folder after the loop, so a track that belongs to no
    // candidate is noticed too.
    expectedTracks.insert("crop_track_" + c.clipId + ".json");

    // The face pans left to right at 780 px over 16 s of a 1920 px frame: the crop centre
    // steps the same way.
    const auto track = CropTrack::fromJson(readJson(result.artifactFolder / ("crop_track_" + c.clipId + ".json")));
    EXPECT_EQ(track.version, 3);
    EXPECT_EQ(track.sourceWidth, 1920);
    EXPECT_EQ(track.sourceHeight, 1080);
    EXPECT_EQ(track.sourceFPS, 30.0);
    // Two keyframes are also what the speed below needs: with a single one, the first and last
    // frame would be the same and the division would be by zero.
    ASSERT_GE(track.keyframes.size(), 2u) << "the crop never moved";
    for (std::size_t i = 1; i < track.keyframes.size(); ++i) {
      // Frames must strictly increase, and so must the centre, since the face never turns back.
      EXPECT_GT(track.keyframes[i].frame, track.keyframes[i - 1].frame);
      EXPECT_GT(track.keyframes[i].centerX, track.keyframes[i - 1].centerX);
    }
    const auto& first = track.keyframes.front();
    const auto& last = track.keyframes.back();
    // Centres are fractions of the frame width and frames are turned into seconds at 30 per
    // second. A centre that moves 0.25 over 300 frames gives 0.25 / 10 = 0.025 widths per second.
    const double speed = (last.centerX - first.centerX) / ((last.frame - first.frame) / 30.0);
    // The face moves 780 / 16 = 48.75 px per second, or about 0.0254 widths. The 35 percent
    // tolerance lets speeds from about 0.0165 to 0.0343 pass, leaving room for smoothing and
    // detection error.
    EXPECT_NEAR(speed, 780.0 / 16 / 1920, 0.35 * 780.0 / 16 / 1920) << "centre moves at " << speed << " widths/s";
    EXPECT_TRUE(track.fallbackRanges.empty());
  }
  const auto tracks = cropTracksIn(result.artifactFolder);
  // Compared as sets because a directory is listed in no fixed order.
  EXPECT_EQ(std::set<std::string>(tracks.begin(), tracks.end()), expectedTracks);

  // Evaluate carried every candidate over, in the evaluation order.
  const auto evaluated = EvaluatePass::Output::fromJson(pass4);
  EXPECT_EQ(evaluated.evaluatedCandidates.size(), discovered.candidates.size());
  for (std::size_t i = 0; i < result.clips->size(); ++i) {
    // Compared position by position, so the same clips in another order would fail.
    EXPECT_EQ((*result.clips)[i].clipId, evaluated.evaluatedCandidates[i].clipId);
    EXPECT_TRUE(fs::exists((*result.clips)[i].cropTrack));
  }
  // The run was named on every curate call and released once at the end.
  const auto releases = cloud->server.requests("v1/job/release");
  EXPECT_EQ(releases.size(), 1u);
  const Json printed = result.toJson();
  EXPECT_EQ(keysOf(printed), (std::vector<std::string>{"artifactFolder", "artifacts", "clips", "videoId"}));
  // The passes appear here in alphabetical order, not in the order they run.
  EXPECT_EQ(keysOf(printed.at("artifacts")), (std::vector<std::string>{"discover", "evaluate", "ingest", "transcribe"}));
}

// Runs ingest twice on one file and expects one video id and one row, so a repeated analysis must
// reuse the entry. Stopping at ingest also shows that a run without evaluation returns no clips
// and a single artifact, and that render is refused as a last pass.
TEST_F(AnalysisEndToEnd, AnalysingTheSameFileAgainKeepsItsLibraryEntry) {
  const auto first = analyzeVideo({video, PassType::ingest, ContentLanguage::english, {}}, services);
  const auto second = analyzeVideo({video, PassType::ingest, ContentLanguage::english, {}}, services);
  EXPECT_EQ(first.videoId, second.videoId);
  EXPECT_FALSE(first.clips);
  EXPECT_EQ(first.artifacts.size(), 1u);
  const auto rows = services.database->read([](platform::Database& db) { return LibraryVideoRecord::fetchAll(db); });
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_THROW(analyzeVideo({video, PassType::render, ContentLanguage::english, {}}, services), std::invalid_argument);
}

// Cancels the analysis when `when` first holds for a progress report, from inside that report
// (which then waits for the cancellation to arrive), so the stop lands at a known place.
struct CancelAt {
  PassType pass;
  // Gets the report's fraction and detail text, and is asked only about reports of the chosen
  // pass.
  std::function<bool(double, const std::string&)> when;
};

// The services are captured by reference and must outlive the task, while the path and the handler
// are copied into it. The language is fixed to English, so these runs do not depend on detection.
platform::Task<AnalysisResult> startAnalysis(AnalysisServices& services, const fs::path& video,
                                             AnalysisProgressHandler progress = nullptr) {
  return platform::spawn([&services, video, progress] {
    return analyzeVideo({video, PassType::evaluate, ContentLanguage::english, PipelineConfig(30, 3)}, services, progress);
  });
}

// Cancels the running analysis and checks that it ended as a cancellation and left nothing
// behind: no temporary files, the library row, no `artifact` and no unfinished file.
void cancelAndExpectCleanEnd(AnalysisServices& services, platform::Task<AnalysisResult>& task, const char* artifact) {
  task.cancel();
  // Waits until the task has really ended; looking at the folders earlier could catch files that
  // are still being removed.
  const auto result = task.result();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(testing::isCancellationError(result.error())) << platform::localizedDescription(result.error());
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    EXPECT_NE(e.path().filename().string().rfind("asr-", 0), 0u) << e.path();
  }
  const auto rows = services.database->read([](platform::Database& db) { return LibraryVideoRecord::fetchAll(db); });
  // The id is taken from the first row, so there must be exactly one. The row itself is meant to
  // survive, because ingest adds the video to the library before the stop.
  ASSERT_EQ(rows.size(), 1u);
  const VideoID id = *VideoID::parse(rows[0].id);
  EXPECT_FALSE(services.artifactStore.exists(artifact, id)) << artifact;
  EXPECT_TRUE(leftovers(services.artifactStore.directory(id)).empty());
}

// Starts an analysis, waits until a progress report matches, then cancels and checks the remains.
// The handler refers to this function's own variables; that holds because the function is left
// only after the task has finished, either through the check in the loop or through the wait for
// its result.
void expectCancelledCleanly(AnalysisServices& services, const fs::path& video, const CancelAt& at, const char* artifact) {
  std::atomic<bool> reached{false};
  auto task = startAnalysis(services, video, [&](PassType pass, double fraction, const std::string& detail) {
    // The order of the tests matters: the flag is set only by a report that matches, and just the
    // first such report goes on to block. Later ones find it set and return at once.
    if (pass != at.pass || !at.when(fraction, detail) || reached.exchange(true)) return;
    while (!platform::isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!reached.load()) {
    // Without this check a run that never reaches the chosen point would leave the loop waiting
    // forever.
    ASSERT_FALSE(task.isFinished()) << "finished before the cancellation point";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  cancelAndExpectCleanEnd(services, task, artifact);
}

TEST_F(AnalysisEndToEnd, CancellingDuringIngestLeavesNoCheckpoint) {
  // The comparison is exact, so ingest has to report precisely 0.6. If its progress steps change,
  // the test stops with "finished before the cancellation point" and the value here must follow.
  expectCancelledCleanly(services, video, {PassType::ingest, [](double f, const std::string&) { return f == 0.6; }},
                         ArtifactStore::FileName::pass1Metadata);
}

TEST_F(AnalysisEndToEnd, CancellingDuringTranscriptionLeavesNoTranscript) {
  // Any report will do, so the stop comes at the first one transcription makes.
  expectCancelledCleanly(services, video, {PassType::transcribe, [](double, const std::string&) { return true; }},
                         ArtifactStore::FileName::pass2Transcript);
}

// Cancelled while a scan request is in flight: the stand-in never answers the scans, so only the
// cancellation can end them; a client that waited them out would log its time-out instead.
TEST_F(AnalysisEndToEnd, CancellingDuringTheCloudScanLeavesNoCandidates) {
  cloud->server.script("v1/scan", Json::array({Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}},
                                               Json{{"hang", true}}, Json{{"hang", true}}, Json{{"hang", true}}}));
  auto scansInFlight = [&] {
    const Json paths = cloud->server.stats().at("paths");
    const auto scan = paths.find("v1/scan");
    // The path is missing from the statistics until a first scan arrives, which counts as none in
    // flight and keeps the loop below waiting.
    return scan == paths.end() ? 0 : scan->at("in_flight").get<int>();
  };
  platform::LogCapture log;
  // No progress handler is passed: the moment to cancel is read from the server, which alone knows
  // that a request is open.
  auto task = startAnalysis(services, video);
  while (scansInFlight() == 0) {
    ASSERT_FALSE(task.isFinished()) << "finished before a scan was sent";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  cancelAndExpectCleanEnd(services, task, ArtifactStore::FileName::pass3Candidates);
  // "timeout on /v1/scan attempt 0" and every other ending of a scan attempt but the cancellation.
  EXPECT_FALSE(log.contains("/v1/scan attempt")) << "the scan was waited out";
}

TEST_F(AnalysisEndToEnd, CancellingDuringVisionLeavesNoCandidates) {
  // Discover must report exactly 0.4 for this to trigger, as with the ingest value above.
  expectCancelledCleanly(services, video, {PassType::discover, [](double f, const std::string&) { return f == 0.4; }},
                         ArtifactStore::FileName::pass3Candidates);
}

TEST_F(AnalysisEndToEnd, CancellingBeforeEvaluateLeavesNoEvaluation) {
  // Discover's report of 1.0 is held until the cancellation arrives, so its work is done but the
  // evaluation must not be written. Only the evaluation file is checked for absence here; the
  // earlier artifacts may stay.
  expectCancelledCleanly(services, video, {PassType::discover, [](double f, const std::string&) { return f == 1.0; }},
                         ArtifactStore::FileName::pass4Evaluated);
}

}  // namespace
}  // namespace kelvara
