#pragma once
// The processing screen's one progress bar. The pipeline reports pass boundaries and clip counts
// but no dependable fraction of the whole run, so the bar is cut into one segment per pass, sized
// by how long the pass is expected to take for the video's length, and moves inside the current
// segment on a clock of its own: by the time spent in the pass (creeping towards 95 % of it), or
// by the clips rendered in the Render pass. The bar and the pass progress never go backwards.
//
// Plain value, no clock of its own: the owner ticks it (every 0.1 s) with the current time, so
// tests drive it with made-up times. One thread.
//
// The estimate of the time left is measured from the first running tick after markRunStart(),
// not from the bar's zero: a resumed or attached run starts with the bar part-way, and counting
// that part as made in the first second would promise "~0s left" for minutes.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/PassType.h"

namespace kelvara {

class ProgressEstimate {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Segment {
    double start = 0;  ///< fraction of the whole bar
    double end = 0;
    bool operator==(const Segment&) const = default;
  };
  struct ClipProgress {
    std::int64_t current = 0;
    std::int64_t total = 0;
  };

  /// A pass fraction reached by time alone stops here until the pass reports its end.
  static constexpr double timeBasedCeiling = 0.95;
  static constexpr double windowSeconds = 1200;

  /// base + windows × per-window seconds; 0 for a pass without an entry.
  static double expectedPassSeconds(PassType pass, double windows);
  /// ceil(duration / 1200), at least 1; 1 when the duration is absent or not a number.
  static double windowsFor(std::optional<double> durationSeconds);

  /// Replaces the segments with the given passes in order, sized by their expected durations for
  /// the video's length (an absent duration is estimated as one window, and logged).
  void calibrateSegments(const VideoID& videoId, std::optional<double> durationSeconds, std::span<const PassType> passes);
  /// The pass clock starts again: no time credited, pass progress 0.
  void resetPassTiming();
  /// The bar's clock of the time-left estimate starts again at the next running tick.
  void markRunStart();

  /// One step of the clock. While not running only forgets the previous tick's time, so a pause
  /// is never credited to a pass. Returns whether passProgress or overall rose.
  bool tick(TimePoint now, bool running, std::optional<PassType> currentPass, std::optional<ClipProgress> clipProgress);

  // Pass events; each only raises the bar.
  void passStarted(PassType pass);
  void passCompleted(std::optional<PassType> currentPass);
  void passSkipped(PassType pass);
  /// The end of a completed or degraded run: both values 1.
  void finish();

  /// The remaining time's text ("45s", "1m 15s") while running, once the bar has moved more than
  /// 2 % since the run's first tick and the estimate lies strictly between 0 and 10 hours.
  std::optional<std::string> remainingTime(TimePoint now, bool running) const;

  double passProgress() const { return passProgress_; }
  double overall() const { return overall_; }
  double currentWindows() const { return currentWindows_; }
  const std::map<PassType, Segment>& segments() const { return segments_; }

 private:
  void raiseOverall(double value);

  std::map<PassType, Segment> segments_;
  double currentWindows_ = 1.0;
  double passElapsed_ = 0;
  double passProgress_ = 0;
  double overall_ = 0;
  std::optional<TimePoint> lastTickAt_;
  bool baselinePending_ = true;
  std::optional<TimePoint> baselineAt_;
  double baselineProgress_ = 0;
};

/// Seconds between `start` and `end` (or `now` while the run has no end); none before a start.
std::optional<double> elapsedSeconds(ProgressEstimate::TimePoint now, std::optional<ProgressEstimate::TimePoint> start,
                                     std::optional<ProgressEstimate::TimePoint> end);

/// Whole seconds, truncated: "45s" under a minute, else "<m>m <s>s" ("12m 0s"). Values that are
/// not finite or lie outside ±10^12 s read as "0s".
std::string formatRemaining(double seconds);

}  // namespace kelvara
