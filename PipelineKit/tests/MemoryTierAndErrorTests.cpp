/*
 * Checks three independent pieces of the pipeline: the memory tier and concurrency derived from
 * physical memory, the texts and codes an error reports, and the limits a configuration accepts.
 * The first two run tables of cases through one loop, so a new case is one more row. The memory
 * test swaps a process-wide source of the memory figure and has to put it back before it ends; the
 * other two only build values and compare them.
 */
#include <gtest/gtest.h>

#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineError.h"

namespace kelvara {
namespace {

// Unsigned 64-bit on purpose: 32 * GiB is 2^35, which would not fit in 32 bits.
constexpr std::uint64_t GiB = 1ull << 30;

// Tier and concurrency change at different points. One byte above 8 GiB already leaves the
// constrained tier, yet concurrency stays 1 until a full 9 GiB, where it becomes 3. It is 5 at 17
// GiB and still 5 one byte short of 25 GiB, then 8 at 32 GiB.
TEST(MemoryTier, TierAndConcurrencyFollowPhysicalMemory) {
  struct Case {
    std::uint64_t bytes;
    MemoryTier tier;
    int concurrency;
  } cases[] = {
      {4 * GiB, MemoryTier::constrained, 1},
      {8 * GiB, MemoryTier::constrained, 1},
      {8 * GiB + 1, MemoryTier::standard, 1},  // standard tier, still one at a time
      {9 * GiB - 1, MemoryTier::standard, 1},
      {9 * GiB, MemoryTier::standard, 3},
      {16 * GiB, MemoryTier::standard, 3},
      {17 * GiB, MemoryTier::standard, 5},
      {24 * GiB, MemoryTier::standard, 5},
      {25 * GiB - 1, MemoryTier::standard, 5},
      {32 * GiB, MemoryTier::standard, 8},
  };
  for (const auto& c : cases) {
    // The lambda holds a reference to this loop's case, so it is valid only while the loop runs;
    // each turn replaces the previous source.
    memory_tier::setPhysicalMemorySource([&] { return c.bytes; });
    EXPECT_EQ(memory_tier::current(), c.tier) << c.bytes;
    EXPECT_EQ(memory_tier::recommendedConcurrency(), c.concurrency) << c.bytes;
  }
  // Dropping the source keeps the last lambda from being called after its case is gone, and
  // returns later tests to the real figure. The loop uses EXPECT rather than ASSERT, so a failed
  // case does not skip this line.
  memory_tier::setPhysicalMemorySource(nullptr);
  EXPECT_GT(memory_tier::physicalMemory(), GiB);  // the kernel's own figure
}

// The ids are kept in variables because the expected debug texts contain their UUIDs.
TEST(PipelineError, UserTexts) {
  const VideoID video = VideoID::random();
  const JobID job = JobID::random();
  // Shared by the missing and the outdated artifact cases: the user reads the same advice for
  // both, and only the debug text tells them apart.
  const std::string analysis =
      "This video’s saved analysis is missing, damaged or from another version of Kelvara. Process the video again.";
  // A case with its own text leaves description empty, and that empty string is never compared,
  // because the loop falls back to description only when text is nullopt.
  struct Case {
    PipelineError error;
    std::optional<std::string> text;  ///< userMessage(): the cases' own texts
    std::string description;          ///< localizedDescription(): a sentence for the cases without one
    std::string debug;                ///< what(): the case and its payload
  } cases[] = {
      {PipelineError::transcriptLanguageMismatch(ContentLanguage::chinese, ContentLanguage::english),
       "This video sounds like English, but it was analyzed as 简体中文. Re-analyze with the correct language.", "",
       "PipelineError.transcriptLanguageMismatch(selected: chinese, detected: english)"},
      {PipelineError::transcriptLanguageMismatch(ContentLanguage::korean, std::nullopt),
       "The transcript looks invalid for the selected language (한국어). Re-analyze with the correct content language.", "",
       "PipelineError.transcriptLanguageMismatch(selected: korean, detected: nil)"},
      {PipelineError::candidateSelectionFailed("curate pipeline returned no clips"),
       "AI clip selection failed (curate pipeline returned no clips). Please try again.", "",
       "PipelineError.candidateSelectionFailed(\"curate pipeline returned no clips\")"},
      {PipelineError::busy(video), "Another video is still being processed. Pause or let it finish before starting a new one.",
       "", "PipelineError.busy(" + video.uuidString() + ")"},
      {PipelineError::noSpeechDetected(),
       "No speech was detected in this video. If it has spoken audio, check the selected content language.", "",
       "PipelineError.noSpeechDetected"},
      {PipelineError::candidateSelectionUnavailable(),
       "AI clip selection is unavailable. Check your internet connection and try again.", "",
       "PipelineError.candidateSelectionUnavailable"},
      {PipelineError::jobNotFound(job), std::nullopt,
       "This video’s processing job no longer exists. Start processing the video again.",
       "PipelineError.jobNotFound(" + job.uuidString() + ")"},
      {PipelineError::videoFileInaccessible(video), std::nullopt,
       "The video file can’t be found or read. If it was moved or renamed, add it to the library again.",
       "PipelineError.videoFileInaccessible(" + video.uuidString() + ")"},
      {PipelineError::artifactMissing("audio.m4a", video), std::nullopt, analysis,
       "PipelineError.artifactMissing(\"audio.m4a\", " + video.uuidString() + ")"},
      {PipelineError::artifactSchemaOutdated("pass2_transcript.json"), std::nullopt, analysis,
       "PipelineError.artifactSchemaOutdated(\"pass2_transcript.json\")"},
      {PipelineError::audioExtractionFailed("Cannot create export session for audio segment"), std::nullopt,
       "Part of the video’s sound could not be prepared for transcription. Try processing the video again.",
       "PipelineError.audioExtractionFailed(\"Cannot create export session for audio segment\")"},
      {PipelineError::batchVideoFailed(video), std::nullopt,
       "This video could not be processed. Open it to see why, then try again.",
       "PipelineError.batchVideoFailed(" + video.uuidString() + ")"},
      {PipelineError::corruptedData("Invalid job status: done"), std::nullopt,
       "Kelvara could not use this video’s saved data. Try again; if it keeps happening, process the video again.",
       "PipelineError.corruptedData(\"Invalid job status: done\")"},
      {PipelineError::jobAlreadyExists(video), std::nullopt,
       "This video already has an unfinished processing job. Resume that job instead of starting a new one.",
       "PipelineError.jobAlreadyExists(" + video.uuidString() + ")"},
      {PipelineError::allClipsRenderFailed(), std::nullopt,
       "All clips failed to render. Check that the disk has free space, then try again.",
       "PipelineError.allClipsRenderFailed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.userMessage(), c.text) << c.debug;
    // userMessage() wins when there is one. For busy both calls must give the same sentence; for
    // jobNotFound the first gives nullopt and this one gives the fallback sentence.
    EXPECT_EQ(c.error.localizedDescription(), c.text.value_or(c.description));
    EXPECT_EQ(c.error.what(), c.debug);
    EXPECT_EQ(c.error.errorDomain(), "PipelineKit.PipelineError");
    // The code is the numeric value of the kind, so renumbering the kinds changes the reported
    // codes while this check still passes.
    EXPECT_EQ(c.error.errorCode(), static_cast<long>(c.error.kind()));
  }
  // Cases without texts are still told apart by kind.
  EXPECT_NE(PipelineError::jobAlreadyExists(VideoID::random()).kind(), PipelineError::allClipsRenderFailed().kind());
}

TEST(PipelineConfig, LimitsAreEnforced) {
  EXPECT_EQ(PipelineConfig().maxClipDuration, 90);
  EXPECT_EQ(PipelineConfig().targetClipCount, 10);
  // Both ends of the duration range are allowed: 30 is tried with the lowest count, 1, and 600
  // with a count of 50.
  EXPECT_NO_THROW(PipelineConfig(30, 1));
  EXPECT_NO_THROW(PipelineConfig(600, 50));
  // Each pair has a single bad value beside a good one, so the exception can be pinned on it. NaN
  // needs its own case because every ordered comparison with it is false: a test such as "below 30
  // or above 600" would let it through.
  for (auto [duration, count] : std::vector<std::pair<double, std::int64_t>>{
           {29.999, 10}, {600.001, 10}, {std::nan(""), 10}, {90, 0}, {90, -3}}) {
    EXPECT_THROW(PipelineConfig(duration, count), std::invalid_argument) << duration << " " << count;
  }
}

}  // namespace
}  // namespace kelvara
