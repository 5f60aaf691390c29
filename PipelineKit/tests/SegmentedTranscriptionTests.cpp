// Long audio in 1200-second pieces with a checkpoint after each: piece layout, time shift,
// resume, and what is never trusted or left behind.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "MLEngine/Speech/ASRError.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::FakeMedia;
using testing::FakeMLEngine;
using testing::segment;

// The piece index of a piece file the fake cutter wrote ("<start> <end>").
int pieceOf(const fs::path& file) {
  // The fake cutter writes the range as text, so the index comes from the piece's content and not
  // its file name: a start of 2400 gives 2400 / 1200 = 2.
  std::ifstream in(file);
  double start = -1, end = -1;
  in >> start >> end;
  return static_cast<int>(start / 1200);
}

// Runs transcribeSegmented with a fake cutter and a fake engine against a store on disk. Tests
// steer single pieces by index through silentPieces, failAt and failure, then compare what the
// engine was given, what the cutter was asked for and what the checkpoint holds.
class SegmentedTranscriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(store.directory(videoId));
    // Plain text is enough here because the duration is injected through FakeMedia. The file still
    // has to exist with stable content, since audioDigest ties a checkpoint to it.
    std::ofstream(audio()) << "audio";
    // Piece i says "piece <i> words" at 10–12 s of the piece.
    engine.onTranscribe = [this](const fs::path& file, ContentLanguage, const SpeechTranscriberASR::ProgressHandler& p) {
      const int i = pieceOf(file);
      {
        // The lock covers only the push. It is released before failure() runs, which may block for
        // an hour, so other threads can still read the list meanwhile.
        std::lock_guard lock(mutex);
        pieces.push_back(file.filename().string());
      }
      // Half of this piece, not of the whole run; the pass scales it. It is reported before the
      // silent and failing checks, so even a piece that throws has sent one fraction.
      if (p) p(0.5);
      if (silentPieces.count(i)) throw ASRError::noSpeechDetected();
      // failure() is expected to throw. If it returned, the piece would go on to deliver its
      // normal segment.
      if (failAt && *failAt == i) failure();
      // Times are relative to the piece, as an engine that sees only the cut file would report
      // them. Moving them into source time is left to the pass.
      return std::vector<TranscriptSegment>{segment(10, 12, "piece " + std::to_string(i) + " words")};
    };
  }
  fs::path audio() const { return store.url(ArtifactStore::FileName::audio, videoId); }

  // Builds a new TranscribePass on each call, so a second run can learn about the first one only
  // through the store. That is what makes calling run() twice a true resume test.
  std::vector<TranscriptSegment> run(double duration, ContentLanguage language = ContentLanguage::english,
                                     TranscribePass::ProgressHandler progress = nullptr) {
    // Must be set before media.media() builds the pass's media functions, and the same value is
    // passed on as the duration argument.
    media.duration = duration;
    TranscribePass p;
    p.media = media.media();
    return p.transcribeSegmented(audio(), videoId, language, duration, engine, store, progress);
  }
  std::vector<std::string> transcribedPieces() {
    std::lock_guard lock(mutex);
    return pieces;
  }
  // Reads back what is on disk, so tests check what a later run would find and not something the
  // pass holds in memory.
  TranscribePass::PartialTranscript checkpoint() const {
    return store.read<TranscribePass::PartialTranscript>(ArtifactStore::FileName::pass2TranscriptPartial, videoId);
  }

  VideoID videoId = VideoID::random();
  ArtifactStore store{testing::makeTempDir("artifacts")};
  FakeMedia media;
  FakeMLEngine engine;
  std::set<int> silentPieces;
  std::optional<int> failAt;
  // The default stands for an engine error. A test can swap in a function that blocks, to hold a
  // piece open until it is cancelled.
  std::function<void()> failure = [] { throw ASRError::transcriptionTimedOut(); };
  std::mutex mutex;
  // File names in the order the engine received them, including pieces that then threw. Guarded by
  // mutex, because run() may be on another thread.
  std::vector<std::string> pieces;
};

TEST_F(SegmentedTranscriptionTest, PiecesAreShiftedIntoSourceTimeAndCheckpointed) {
  platform::LogCapture log;
  std::vector<double> fractions;
  const auto segments = run(3600, ContentLanguage::english, [&](double f) { fractions.push_back(f); });

  // 3600 / 1200 is exactly 3, so there must be no empty fourth piece starting at 3600.
  EXPECT_EQ(media.cutRanges(), (std::vector<std::pair<double, double>>{{0, 1200}, {1200, 2400}, {2400, 3600}}));
  EXPECT_EQ(transcribedPieces(), (std::vector<std::string>{"seg_0.m4a", "seg_1.m4a", "seg_2.m4a"}));
  ASSERT_EQ(segments.size(), 3u);
  // Piece 2 starts at 2 × 1200 = 2400 s, and its speech at 10 s therefore lands at 2410 s.
  EXPECT_EQ(segments[2].startTime, 2410);
  EXPECT_EQ(segments[2].endTime, 2412);
  EXPECT_EQ(segments[2].text, "piece 2 words");
  ASSERT_EQ(segments[2].tokens.size(), 3u);
  // Tokens carry their own times and need the same shift as their segment; shifting only the
  // segment would leave them near 10 s.
  EXPECT_NEAR(segments[2].tokens[0].startTime, 2410, 1e-9);
  EXPECT_NEAR(segments[2].tokens[2].endTime, 2412, 1e-9);
  EXPECT_NE(segments[0].id, segments[1].id);
  // Overall progress is (finished pieces + fraction of this piece) / pieces. With the engine
  // reporting 0.5 each time, piece 1 gives (1 + 0.5) / 3.
  const std::vector<double> expected{0.5 / 3, 1.5 / 3, 2.5 / 3};
  ASSERT_EQ(fractions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fractions[i], expected[i], 1e-12);

  const auto saved = checkpoint();
  EXPECT_EQ(saved.completedSegments, 3);
  EXPECT_EQ(saved.totalSegments, 3);
  EXPECT_EQ(saved.segmentDurationSeconds, 1200);
  // The checkpoint stores segments already shifted into source time, so a resumed run must not
  // shift them again.
  EXPECT_EQ(saved.segments, segments);
  std::vector<std::string> keys;
  const auto file = store.readJson(ArtifactStore::FileName::pass2TranscriptPartial, videoId);
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  // The exact key set of the file. Adding, dropping or renaming a field breaks this check, a
  // reminder that checkpoints already on disk have the old shape.
  EXPECT_EQ(keys, (std::vector<std::string>{"audioDigest", "completedSegments", "language", "schemaVersion",
                                            "segmentDurationSeconds", "segments", "totalSegments", "videoId"}));
  EXPECT_EQ(saved.audioDigest, TranscribePass::audioDigest(audio()));
  EXPECT_TRUE(log.contains("Segmented transcription: 3 segments of 1200.000000s each"));
  EXPECT_TRUE(log.contains("Segment 3/3: 2400.0s\u20133600.0s"));
  EXPECT_TRUE(log.contains("Checkpoint saved: 2/3 segments, 2 transcript segments"));
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());
}

TEST_F(SegmentedTranscriptionTest, ASilentPieceStillAdvancesTheCheckpoint) {
  silentPieces = {1};
  platform::LogCapture log;
  std::vector<double> fractions;
  // 3000 s also gives a short last piece: two of 1200 s and one of 600 s.
  const auto segments = run(3000, ContentLanguage::english, [&](double f) { fractions.push_back(f); });
  ASSERT_EQ(segments.size(), 2u);
  // The skipped piece still counts for the shift: the second segment comes from piece 2, so it
  // starts at 2 × 1200 + 10.
  EXPECT_EQ(segments[1].startTime, 2410);
  EXPECT_TRUE(log.contains("Segment 2/3 had no speech \u2014 skipping"));
  // The sequence is 0.5/3, 1.5/3, 2/3, 2.5/3. The extra entry is the silent piece being marked as
  // done after its own 0.5 report.
  ASSERT_EQ(fractions.size(), 4u);
  EXPECT_NEAR(fractions[2], 2.0 / 3, 1e-12);  // the silent piece jumps to its end
  // Counts pieces dealt with, not pieces with speech. Otherwise a resume would transcribe the
  // silent piece again.
  EXPECT_EQ(checkpoint().completedSegments, 3);
  EXPECT_EQ(media.cutRanges().back(), (std::pair{2400.0, 3000.0}));
}

TEST_F(SegmentedTranscriptionTest, ResumesAfterTheLastFinishedPiece) {
  TranscribePass::PartialTranscript saved;
  // Language, schema version and piece length are left at their defaults, which have to match this
  // run for the checkpoint to be accepted.
  saved.videoId = videoId.uuidString();
  saved.completedSegments = 2;
  saved.totalSegments = 3;
  saved.segments = {segment(5, 6, "kept one"), segment(1300, 1301, "kept two")};
  // Without the digest of the current audio the checkpoint would be ignored and all three pieces
  // transcribed.
  saved.audioDigest = TranscribePass::audioDigest(audio());
  store.write(saved, ArtifactStore::FileName::pass2TranscriptPartial, videoId);
  platform::LogCapture log;
  const auto segments = run(3600);
  EXPECT_EQ(transcribedPieces(), (std::vector<std::string>{"seg_2.m4a"}));
  EXPECT_EQ(media.cutRanges(), (std::vector<std::pair<double, double>>{{2400, 3600}}));
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], saved.segments[0]);  // the checkpoint's segments unchanged, ids included
  EXPECT_EQ(segments[1], saved.segments[1]);
  EXPECT_TRUE(log.contains("Resuming from checkpoint: 2/3 segments (2 transcript segments so far)"));

  // A complete checkpoint: nothing is cut or transcribed.
  pieces.clear();
  // The log of cuts outlives a single run, so it is cleared here to show that the next run adds
  // nothing to it.
  media.cuts->clear();
  EXPECT_EQ(run(3600), segments);
  EXPECT_TRUE(transcribedPieces().empty());
  EXPECT_TRUE(media.cutRanges().empty());
}

TEST_F(SegmentedTranscriptionTest, CheckpointsThatDoNotBelongToThisAudioAreIgnored) {
  TranscribePass::PartialTranscript good;
  good.videoId = videoId.uuidString();
  good.completedSegments = 1;
  good.totalSegments = 3;
  // Recognisable leftover text; a wrongly accepted checkpoint would also leave only two pieces to
  // transcribe.
  good.segments = {segment(100, 101, "stale")};
  std::ofstream(audio().string() + ".other") << "other sound";
  good.audioDigest = TranscribePass::audioDigest(audio());
  // Makes sure the two files really differ in digest, or the "other sound" case below would prove
  // nothing.
  ASSERT_NE(TranscribePass::audioDigest(audio().string() + ".other"), good.audioDigest);
  struct Case {
    const char* name;
    std::function<void(platform::Json&)> change;
  };
  const Case cases[] = {
      {"another language", [](platform::Json& j) { j["language"] = "japanese"; }},
      {"schema 2", [](platform::Json& j) { j["schemaVersion"] = 2; }},
      {"audio of another length (another piece count)", [](platform::Json& j) { j["totalSegments"] = 4; }},
      {"more pieces done than there are", [](platform::Json& j) {
         // Both counts are written so that the total still fits this audio and only the impossible
         // progress, 5 of 3, can cause the rejection.
         j["completedSegments"] = 5;
         j["totalSegments"] = 3;
       }},
      {"negative progress", [](platform::Json& j) { j["completedSegments"] = -1; }},
      {"another piece length", [](platform::Json& j) { j["segmentDurationSeconds"] = 600.0; }},
      {"segments beyond this audio", [](platform::Json& j) { j["segments"][0]["endTime"] = 9000.0; }},
      {"other sound of the same length", [this](platform::Json& j) {
         j["audioDigest"] = TranscribePass::audioDigest(audio().string() + ".other");
       }},
      {"no audio digest (an older checkpoint)", [](platform::Json& j) { j.erase("audioDigest"); }},
      {"a missing key", [](platform::Json& j) { j.erase("segments"); }},
      {"not an object", [](platform::Json& j) { j = platform::Json::array(); }},
  };
  for (const auto& c : cases) {
    // Each case starts again from the valid checkpoint and spoils one aspect of it, so a failure
    // points to a single check.
    platform::Json j = good.toJson();
    c.change(j);
    // Written as raw JSON because several cases, such as a missing key or an array, cannot be
    // expressed as a PartialTranscript.
    store.writeJson(j, ArtifactStore::FileName::pass2TranscriptPartial, videoId);
    pieces.clear();
    platform::LogCapture log;
    const auto segments = run(3600);
    // Three transcribed pieces mean a start from zero; accepting the checkpoint would have given
    // two.
    EXPECT_EQ(transcribedPieces().size(), 3u) << c.name;
    EXPECT_EQ(segments.size(), 3u) << c.name;
    EXPECT_FALSE(log.contains("Resuming from checkpoint")) << c.name;
    EXPECT_EQ(checkpoint().language, ContentLanguage::english) << c.name;  // replaced by the run's own
  }
  // A checkpoint that is not even JSON.
  std::ofstream(store.url(ArtifactStore::FileName::pass2TranscriptPartial, videoId)) << "{not json";
  // Broken JSON must lead to a fresh start as well, not to an error out of run().
  pieces.clear();
  EXPECT_EQ(run(3600).size(), 3u);
}

TEST_F(SegmentedTranscriptionTest, AFailedOrCancelledPieceKeepsTheFinishedOnesAndLeavesNoFolder) {
  // Piece 0 finishes and is checkpointed, then piece 1 throws. The error must reach the caller
  // while the saved progress stays at 1.
  failAt = 1;
  EXPECT_THROW(run(3600), ASRError);
  EXPECT_EQ(checkpoint().completedSegments, 1);
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  // Cancelled inside piece 1's engine call.
  std::atomic<bool> waiting{false};
  failure = [&] {
    waiting = true;
    // The platform's sleep ends with a CancellationError when the task is cancelled, so the hour
    // never passes.
    platform::sleepFor(std::chrono::hours(1));
  };
  pieces.clear();
  auto task = platform::spawn([&] { return run(3600); });
  while (!waiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Cancelled only once the engine call has been entered; an earlier cancel could stop the run
  // before piece 1 and test something else.
  task.cancel();
  const auto result = task.result();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(testing::isCancellationError(result.error()));
  // The list was cleared before this run, so a lone seg_1 shows that the checkpoint from the
  // failed run was used.
  EXPECT_EQ(transcribedPieces(), (std::vector<std::string>{"seg_1.m4a"}));  // resumed after piece 0
  EXPECT_EQ(checkpoint().completedSegments, 1);
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  // A failing cut and a failing checkpoint write leave no folder either.
  failAt.reset();
  // The run resumes at piece 1, so this throws from the cut itself, before the engine is called.
  media.onCut = [](double, double) { throw std::runtime_error("export failed"); };
  EXPECT_THROW(run(3600), std::runtime_error);
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());
}

TEST_F(SegmentedTranscriptionTest, ANonFiniteDurationFailsCleanly) {
  // No piece count can be computed from NaN or infinity, so the run has to fail before any piece
  // reaches the engine.
  EXPECT_THROW(run(std::nan("")), PipelineError);
  EXPECT_THROW(run(INFINITY), PipelineError);
  EXPECT_TRUE(transcribedPieces().empty());
}

// The real cutter on real AAC: pieces are sample exact, so the i × 1200 s shift puts sound back
// where it was; a run stopped in its second piece resumes there and never repeats the first.
TEST(SegmentedTranscriptionMedia, RealPiecesAreSampleExactAndAStoppedRunResumes) {
  const ArtifactStore store{testing::makeTempDir("artifacts")};
  const VideoID videoId = VideoID::random();
  fs::create_directories(store.directory(videoId));
  const fs::path audio = store.url(ArtifactStore::FileName::audio, videoId);
  // One beep falls in each piece: the cut at 1200 s leaves a 5 s second piece, with the beep from
  // 1202 s at 2 s inside it.
  testing::writeBeeps(audio, 1205.0, {3.0, 1202.0});

  std::mutex m;
  std::vector<std::pair<std::string, testing::DecodedBeeps>> seen;
  std::atomic<bool> stopInSecondPiece{true};
  std::atomic<bool> inSecondPiece{false};
  FakeMLEngine engine;
  engine.onTranscribe = [&](const fs::path& piece, ContentLanguage, const SpeechTranscriberASR::ProgressHandler&) {
    const auto beeps = testing::findBeeps(piece);
    {
      std::lock_guard lock(m);
      // Recorded before the possible block below, so the interrupted attempt at the second piece
      // also appears in the list.
      seen.emplace_back(piece.filename().string(), beeps);
    }
    if (piece.filename() == "seg_1.m4a" && stopInSecondPiece) {
      inSecondPiece = true;
      platform::sleepFor(std::chrono::hours(1));
    }
    std::vector<TranscriptSegment> out;
    for (double t : beeps.onsets) out.push_back(segment(t, t + 0.2, "beep"));
    return out;
  };
  const TranscribePass pass;
  const double duration = TranscribePass::Media::system().loadDuration(audio);
  ASSERT_NEAR(duration, 1205.0, 0.05);

  auto first = platform::spawn([&] { return pass.transcribeSegmented(audio, videoId, ContentLanguage::english, duration, engine, store); });
  while (!inSecondPiece.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // By now piece 0 is finished and checkpointed, and the engine is held inside piece 1.
  first.cancel();
  ASSERT_FALSE(first.result().ok());
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  stopInSecondPiece = false;
  // Same store and video, so this run picks up the checkpoint that the cancelled one left.
  const auto segments = pass.transcribeSegmented(audio, videoId, ContentLanguage::english, duration, engine, store);

  std::vector<std::string> order;
  for (const auto& [name, beeps] : seen) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"seg_0.m4a", "seg_1.m4a", "seg_1.m4a"}));  // piece 0 never again
  ASSERT_EQ(seen.size(), 3u);
  // A piece decodes to its range, plus at most the encoder's last partial frame of silence
  // (decoders hand out whole AAC frames of 1024 samples).
  constexpr double kSample = 1.0 / 44100;
  const auto pieceLength = [](std::int64_t frames, double seconds) {
    // Frames beyond the exact range. For 5 s the range is 220500 frames, so 220500 to 221523 pass
    // and one missing frame fails.
    const double extra = static_cast<double>(frames) - seconds * 44100;
    return extra >= 0 && extra < 1024;
  };
  EXPECT_TRUE(pieceLength(seen[0].second.frames, 1200)) << seen[0].second.frames;
  // Entry 2 is the repeated second piece; entry 1 is the attempt that was cancelled.
  EXPECT_TRUE(pieceLength(seen[2].second.frames, 5)) << seen[2].second.frames;
  // The detector sees a beep two samples after it starts (the sine's rise); sample-exact cuts
  // put it at the same offset in every piece.
  ASSERT_EQ(seen[0].second.onsets.size(), 1u);
  EXPECT_NEAR(seen[0].second.onsets[0], 3.0 + 2 * kSample, 0.5 * kSample);
  ASSERT_EQ(seen[2].second.onsets.size(), 1u);
  // 1202 − 1200 = 2 s into the piece. The tolerance of half a sample makes a cut that is off by
  // even one sample fail.
  EXPECT_NEAR(seen[2].second.onsets[0], 2.0 + 2 * kSample, 0.5 * kSample);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_NEAR(segments[0].startTime, 3.0 + 2 * kSample, 0.5 * kSample);
  // Adding the 1200 s shift to the onset inside the piece must give back the original position
  // with the same accuracy.
  EXPECT_NEAR(segments[1].startTime, 1202.0 + 2 * kSample, 0.5 * kSample);
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());
}

}  // namespace
}  // namespace kelvara
