/*
 * Runs the segmenter on synthetic audio and compares what it reports with the times used to build
 * the signal. signal() makes 16 kHz samples, segment() pushes them through a new
 * UtteranceSegmenter in pieces and then calls finish(), and a Recorder collects the callbacks.
 * While collecting, the Recorder also checks that utterances do not nest and that audio arrives
 * only inside one. The tests cover splitting at pauses, the hard length limit, and the shorter
 * pause that suffices in a long utterance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Platform/Speech/internal/UtteranceSegmenter.h"

namespace kelvara::platform::detail {
namespace {

constexpr double kRate = 16000;

struct Recorder final : UtteranceSegmenter::Sink {
  struct Utterance {
    // Index of the utterance's first sample, counted from the start of the stream.
    std::int64_t first = 0;
    std::vector<std::int16_t> audio;
    bool ended = false;
    UtteranceSegmenter::End how = UtteranceSegmenter::End::endOfStream;
  };
  std::vector<Utterance> utterances;
  void beginUtterance(std::int64_t first) override {
    // A failed ASSERT returns from this callback only: the test is marked failed, but the
    // segmenter keeps running.
    ASSERT_TRUE(utterances.empty() || utterances.back().ended) << "begin inside an utterance";
    utterances.push_back({first, {}, false});
  }
  void utteranceAudio(std::span<const std::int16_t> s) override {
    ASSERT_FALSE(utterances.empty() || utterances.back().ended) << "audio outside an utterance";
    utterances.back().audio.insert(utterances.back().audio.end(), s.begin(), s.end());
  }
  void endUtterance(UtteranceSegmenter::End how) override {
    utterances.back().ended = true;
    utterances.back().how = how;
  }
};

// Builds a signal from (seconds, level in dBFS of a 220 Hz tone or -inf for silence) pieces,
// over optional white background noise.
std::vector<std::int16_t> signal(const std::vector<std::pair<double, double>>& pieces, double noiseDb) {
  std::vector<std::int16_t> out;
  // The fixed seed gives repeated calls the same noise, so runs with different piece sizes see
  // identical input.
  std::mt19937 rng(7);
  std::normal_distribution<double> gauss(0, 1);
  const double noiseAmp = std::isfinite(noiseDb) ? 32768 * std::pow(10, noiseDb / 20) : 0;
  for (auto [seconds, db] : pieces) {
    // The level is the tone's RMS, and a sine's peak is √2 times that: −20 dB gives an RMS of 3277
    // and a peak of 4634.
    const double amp = std::isfinite(db) ? 32768 * std::sqrt(2) * std::pow(10, db / 20) : 0;
    const auto n = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < n; ++i) {
      // Time runs over the whole signal rather than the current piece, so adjoining tones join
      // without a phase jump.
      const double t = static_cast<double>(out.size()) / kRate;
      const double v = amp * std::sin(2 * M_PI * 220 * t) + noiseAmp * gauss(rng);
      // Noise can push the sum past 16 bits, and converting an out-of-range double to an integer
      // is undefined, hence the clamp first.
      out.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
    }
  }
  return out;
}

Recorder segment(const std::vector<std::int16_t>& samples, std::size_t pieceSize = 4096) {
  Recorder r;
  UtteranceSegmenter s(kRate, r);
  for (std::size_t i = 0; i < samples.size(); i += pieceSize) {
    s.push(std::span(samples).subspan(i, std::min(pieceSize, samples.size() - i)));
  }
  // push() cannot know that the input is over; an utterance still open here has to end as
  // endOfStream.
  s.finish();
  return r;
}

// Not finite, so signal() turns it into amplitude 0: exact zeros as a piece's level, no noise as
// noiseDb.
constexpr double kSilence = -INFINITY;

TEST(UtteranceSegmenter, SplitsAtPausesAndKeepsShortGaps) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pieces;
    double noiseDb;
    std::vector<double> expectedStarts;  // seconds where each utterance's speech begins
  };
  // Expected starts are sums of the preceding durations: 0.5 + 2 + 1 = 3.5 s, and 2 + 1.5 + 1.2 =
  // 4.7 s. An empty list demands that no utterance is reported.
  const Case cases[] = {
      {"two phrases across a 1 s pause", {{0.5, kSilence}, {2, -20}, {1, kSilence}, {1.5, -25}, {0.5, kSilence}}, kSilence, {0.5, 3.5}},
      {"a 0.3 s gap inside a phrase", {{0.5, kSilence}, {1, -20}, {0.3, kSilence}, {1, -20}, {1, kSilence}}, kSilence, {0.5}},
      {"speech from the first sample", {{1, -20}, {1, kSilence}}, kSilence, {0.0}},
      {"only silence", {{5, kSilence}}, kSilence, {}},
      {"only steady background noise", {{6, kSilence}}, -45, {}},
      {"phrases over background noise", {{2, kSilence}, {1.5, -20}, {1.2, kSilence}, {1.5, -22}, {1, kSilence}}, -45, {2, 4.7}},
      {"a 20 ms click", {{1, kSilence}, {0.02, -10}, {1, kSilence}}, kSilence, {}},
      {"quiet tone below the absolute threshold", {{1, kSilence}, {1, -70}, {1, kSilence}}, kSilence, {}},
  };
  for (const auto& c : cases) {
    // The result must not depend on how the stream is chopped: the pieces last 256 ms, 62.5 ms and
    // under half a millisecond.
    for (std::size_t piece : {4096u, 1000u, 7u}) {
      const auto samples = signal(c.pieces, c.noiseDb);
      const Recorder r = segment(samples, piece);
      // Has to stop the test on a mismatch, because the loop below indexes expectedStarts by
      // utterance.
      ASSERT_EQ(r.utterances.size(), c.expectedStarts.size()) << c.name << " piece " << piece;
      for (std::size_t i = 0; i < r.utterances.size(); ++i) {
        const auto& u = r.utterances[i];
        EXPECT_TRUE(u.ended) << c.name;
        // Holds for the last utterance too, since the cases with speech end in at least 0.5 s
        // without it.
        EXPECT_EQ(u.how, UtteranceSegmenter::End::pause) << c.name << " #" << i;
        const double first = static_cast<double>(u.first) / kRate;
        // The utterance opens shortly before the speech (pre-roll), never after it.
        EXPECT_LE(first, c.expectedStarts[i] + 0.001) << c.name << " #" << i;
        // Limits the pre-roll: speech at 3.5 s may open from 3.05 s, still inside the pause that
        // began at 2.5 s.
        EXPECT_GE(first, c.expectedStarts[i] - 0.45) << c.name << " #" << i;
        // The audio handed over is exactly the stream's samples from that index on.
        ASSERT_LE(u.first + static_cast<std::int64_t>(u.audio.size()), static_cast<std::int64_t>(samples.size()));
        // This form of std::equal does not check the second range's end, so the bound above must
        // hold first.
        EXPECT_TRUE(std::equal(u.audio.begin(), u.audio.end(), samples.begin() + u.first)) << c.name;
      }
    }
  }
}

TEST(UtteranceSegmenter, CutsUnbrokenSpeechIntoBoundedUtterances) {
  // 45 s of tone without any pause: utterances are cut at the hard maximum (20 s), back to back.
  const auto samples = signal({{45, -20}}, kSilence);
  const Recorder r = segment(samples);
  ASSERT_EQ(r.utterances.size(), 3u);
  EXPECT_EQ(r.utterances[0].how, UtteranceSegmenter::End::lengthLimit);
  EXPECT_EQ(r.utterances[1].how, UtteranceSegmenter::End::lengthLimit);
  EXPECT_EQ(r.utterances[2].how, UtteranceSegmenter::End::endOfStream);
  // Carries the end of one utterance to the start of the next; with the final check, this proves
  // that no sample is lost or repeated.
  std::int64_t next = 0;
  for (const auto& u : r.utterances) {
    EXPECT_EQ(u.first, next);
    EXPECT_LE(u.audio.size(), static_cast<std::size_t>(20 * kRate));
    next = u.first + static_cast<std::int64_t>(u.audio.size());
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(samples.size()));
}

TEST(UtteranceSegmenter, LongUtteranceEndsAtAShortPause) {
  // Past 12 s a 0.2 s pause is enough to end the utterance; before that it is not.
  const auto samples = signal({{5, -20}, {0.2, kSilence}, {9, -20}, {0.2, kSilence}, {3, -20}, {1, kSilence}}, kSilence);
  const Recorder r = segment(samples);
  ASSERT_EQ(r.utterances.size(), 2u);
  EXPECT_EQ(r.utterances[0].how, UtteranceSegmenter::End::pause);
  // The first ends inside the second pause (14.2–14.4 s); the second opens there.
  const double second = static_cast<double>(r.utterances[1].first) / kRate;
  EXPECT_GT(second, 14.2);
  EXPECT_LE(second, 14.4);
}

}  // namespace
}  // namespace kelvara::platform::detail
