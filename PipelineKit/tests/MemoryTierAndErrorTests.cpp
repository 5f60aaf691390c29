#include <gtest/gtest.h>

#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineError.h"

namespace kelvara {
namespace {

constexpr std::uint64_t GiB = 1ull << 30;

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
    memory_tier::setPhysicalMemorySource([&] { return c.bytes; });
    EXPECT_EQ(memory_tier::current(), c.tier) << c.bytes;
    EXPECT_EQ(memory_tier::recommendedConcurrency(), c.concurrency) << c.bytes;
  }
  memory_tier::setPhysicalMemorySource(nullptr);
  EXPECT_GT(memory_tier::physicalMemory(), GiB);  // the kernel's own figure
}

TEST(PipelineError, UserTexts) {
  struct Case {
    PipelineError error;
    std::optional<std::string> text;
  } cases[] = {
      {PipelineError::transcriptLanguageMismatch(ContentLanguage::chinese, ContentLanguage::english),
       "This video sounds like English, but it was analyzed as 简体中文. Re-analyze with the correct language."},
      {PipelineError::transcriptLanguageMismatch(ContentLanguage::korean, std::nullopt),
       "The transcript looks invalid for the selected language (한국어). Re-analyze with the correct content language."},
      {PipelineError::candidateSelectionFailed("curate pipeline returned no clips"),
       "AI clip selection failed (curate pipeline returned no clips). Please try again."},
      {PipelineError::busy(VideoID::random()),
       "Another video is still being processed. Pause or let it finish before starting a new one."},
      {PipelineError::noSpeechDetected(),
       "No speech was detected in this video. If it has spoken audio, check the selected content language."},
      {PipelineError::candidateSelectionUnavailable(),
       "AI clip selection is unavailable. Check your internet connection and try again."},
      {PipelineError::jobAlreadyExists(VideoID::random()), std::nullopt},
      {PipelineError::allClipsRenderFailed(), std::nullopt},
      {PipelineError::artifactSchemaOutdated("pass2_transcript.json"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.userMessage(), c.text);
    EXPECT_FALSE(c.error.localizedDescription().empty());
    EXPECT_STREQ(c.error.what(), c.error.localizedDescription().c_str());
  }
  // Cases without texts are still told apart by kind.
  EXPECT_NE(PipelineError::jobAlreadyExists(VideoID::random()).kind(), PipelineError::allClipsRenderFailed().kind());
}

TEST(PipelineConfig, LimitsAreEnforced) {
  EXPECT_EQ(PipelineConfig().maxClipDuration, 90);
  EXPECT_EQ(PipelineConfig().targetClipCount, 10);
  EXPECT_NO_THROW(PipelineConfig(30, 1));
  EXPECT_NO_THROW(PipelineConfig(600, 50));
  for (auto [duration, count] : std::vector<std::pair<double, std::int64_t>>{
           {29.999, 10}, {600.001, 10}, {std::nan(""), 10}, {90, 0}, {90, -3}}) {
    EXPECT_THROW(PipelineConfig(duration, count), std::invalid_argument) << duration << " " << count;
  }
}

}  // namespace
}  // namespace kelvara
