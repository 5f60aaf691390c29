/*
 * Checks how a SpeechPieceCutter groups utterances into pieces of at least a target number of
 * samples. Each case is a list of utterances played through cut(), which calls the cutter in the
 * order begin, audio, end and takes out finished pieces as it goes. The pieces are then walked
 * alongside the original list, to show that no utterance is lost, repeated, split or moved and
 * that pieces close neither early nor late.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Platform/Speech/internal/SpeechPieceCutter.h"

namespace kelvara::platform::detail {
namespace {

using End = UtteranceSegmenter::End;

// Positions count samples from the start of the stream. A gap between one utterance's end and the
// next one's start is silence: {0, 40} followed by {60, 30} leaves 20 samples unspoken.
struct Spoken {
  std::int64_t first;
  std::int64_t length;
  End how;
};

// Feeds utterances to a cutter (their samples count up from the first index, so every sample
// says where it came from) and collects the pieces.
std::vector<SpeechPiece> cut(const std::vector<Spoken>& utterances, std::int64_t target) {
  SpeechPieceCutter cutter(target);
  std::vector<SpeechPiece> pieces;
  for (const auto& u : utterances) {
    cutter.beginUtterance(u.first);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(u.length));
    // The remainder keeps the starting value within 16 bits for late positions. An utterance at
    // 140 with 60 samples holds 140 to 199.
    std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(u.first % 30000));
    // In two deliveries, as the segmenter hands audio over frame by frame.
    const auto half = static_cast<std::ptrdiff_t>(samples.size() / 2);
    cutter.utteranceAudio(std::span(samples).first(static_cast<std::size_t>(half)));
    cutter.utteranceAudio(std::span(samples).subspan(static_cast<std::size_t>(half)));
    cutter.endUtterance(u.how);
    while (auto p = cutter.take()) pieces.push_back(std::move(*p));
  }
  // Must follow the last utterance. Draining once more afterwards collects a final piece that
  // stayed below the target.
  cutter.finish();
  while (auto p = cutter.take()) pieces.push_back(std::move(*p));
  return pieces;
}

// Counts speech only, as the silence between utterances is not part of their samples.
std::int64_t samplesIn(const std::vector<std::shared_ptr<const SpeechPiece::Utterance>>& us) {
  std::int64_t n = 0;
  for (const auto& u : us) n += static_cast<std::int64_t>(u->samples.size());
  return n;
}

TEST(SpeechPieceCutter, EveryUtteranceOnceInOrderAndPiecesCloseAtTheTarget) {
  struct Case {
    const char* name;
    std::vector<Spoken> utterances;
    std::int64_t target;
    std::size_t pieces;
  };
  // With a target of 100, five utterances of 60 give 120, 120 and a rest of 60, so three pieces.
  // In the length-limit case, 200 and 200 each fill a piece, 50 + 120 = 170 fills the third, and
  // the last 10 form the fourth.
  const Case cases[] = {
      {"nothing said", {}, 100, 0},
      {"shorter than one piece", {{0, 40, End::pause}, {60, 30, End::endOfStream}}, 100, 1},
      {"evenly cut",
       {{0, 60, End::pause}, {70, 60, End::pause}, {140, 60, End::pause}, {210, 60, End::pause}, {280, 60, End::pause}},
       100, 3},
      // Speech without pauses: the segmenter cuts it at its length limit, and so do the pieces.
      {"utterances cut at the length limit end pieces too",
       {{0, 200, End::lengthLimit}, {200, 200, End::lengthLimit}, {400, 50, End::pause}, {460, 120, End::pause},
        {600, 10, End::endOfStream}},
       100, 4},
      {"unbroken speech", {{0, 60, End::lengthLimit}, {60, 60, End::lengthLimit}, {120, 60, End::lengthLimit},
                           {180, 60, End::lengthLimit}, {240, 30, End::endOfStream}}, 100, 3},
      {"a target of one sample gives a piece per pause", {{0, 5, End::pause}, {10, 5, End::pause}, {20, 5, End::pause}}, 1,
       3},
  };
  for (const auto& c : cases) {
    const auto pieces = cut(c.utterances, c.target);
    ASSERT_EQ(pieces.size(), c.pieces) << c.name;
    // Runs on across the pieces without being reset, which is how a skipped or repeated utterance
    // is noticed.
    std::size_t next = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const auto& piece = pieces[p];
      EXPECT_EQ(piece.index, p) << c.name;
      ASSERT_FALSE(piece.utterances.empty()) << c.name;
      for (const auto& u : piece.utterances) {
        ASSERT_LT(next, c.utterances.size()) << c.name;
        EXPECT_EQ(u->firstSample, c.utterances[next].first) << c.name;
        ASSERT_EQ(static_cast<std::int64_t>(u->samples.size()), c.utterances[next].length) << c.name;
        // The last sample's value depends on the position and the length, so it shows that the
        // second delivery was appended in the right place.
        EXPECT_EQ(u->samples.back(), static_cast<std::int16_t>(u->firstSample % 30000 + u->samples.size() - 1)) << c.name;
        ++next;
      }
      // The end is one past the last sample: a piece closing with {70, 60} ends at 130.
      EXPECT_EQ(piece.end, piece.utterances.back()->firstSample + static_cast<std::int64_t>(piece.utterances.back()->samples.size()));
      // The final piece is exempt, because the stream may stop before the target is reached.
      if (p + 1 < pieces.size()) {
        // It closes with the first utterance that brings it to the target, however that one ended.
        EXPECT_GE(samplesIn(piece.utterances), c.target) << c.name << ": piece " << p;
        // Without its last utterance the piece must still be below the target: 120 - 60 = 60 is
        // under 100.
        EXPECT_LT(samplesIn(piece.utterances) - static_cast<std::int64_t>(piece.utterances.back()->samples.size()), c.target)
            << c.name << ": piece " << p << " closed late";
      }
    }
    EXPECT_EQ(next, c.utterances.size()) << c.name;
  }
}

}  // namespace
}  // namespace kelvara::platform::detail
