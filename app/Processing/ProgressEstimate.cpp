/*
 * Turns pass events and clock ticks into a bar value from 0 to 1 and a text for the time left.
 * Calibration gives each pass a share of the bar, tick() maps progress within the current pass
 * into that share, and the pass events lift the bar to the share's edges. Apart from finish(),
 * they move the bar through raiseOverall(), which keeps it from falling. Calibrate before ticking:
 * a pass without a segment leaves the bar where it is.
 */
#include "app/Processing/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

struct PassTiming {
  double base;
  double perWindow;
};

PassTiming timingOf(PassType pass) {
  switch (pass) {
    case PassType::ingest: return {8, 0};
    case PassType::transcribe: return {45, 13};
    case PassType::discover: return {60, 18};
    case PassType::evaluate: return {15, 0};
    case PassType::cloudEnhance: return {280, 0};
    case PassType::render: return {120, 0};
  }
  // Reached by a value outside the cases; with zero expected seconds, tick() puts such a pass
  // straight at its time ceiling.
  return {0, 0};
}

// With less progress than this, the rate in remainingTime() would rest on a tiny divisor and swing
// widely.
constexpr double kRemainingFloor = 0.02;
constexpr double kRemainingCeilingSeconds = 36000;

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("ProcessingViewModel");
  return logger;
}

double secondsBetween(ProgressEstimate::TimePoint from, ProgressEstimate::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

double ProgressEstimate::expectedPassSeconds(PassType pass, double windows) {
  const PassTiming t = timingOf(pass);
  return t.base + windows * t.perWindow;
}

double ProgressEstimate::windowsFor(std::optional<double> durationSeconds) {
  if (!durationSeconds || std::isnan(*durationSeconds)) return 1.0;
  const double windows = std::ceil(*durationSeconds / windowSeconds);
  // An infinite duration is no length a video has; one window keeps the segments finite.
  if (!std::isfinite(windows)) return 1.0;
  // 3000 s gives ceil(2.5) = 3 windows; a zero or negative duration still counts as one.
  return std::max(1.0, windows);
}

void ProgressEstimate::calibrateSegments(const VideoID& videoId, std::optional<double> durationSeconds,
                                         std::span<const PassType> passes) {
  if (!durationSeconds) {
    log().error("calibrateSegments: durationSeconds nil for video %s; using 1-window estimate", videoId.uuidString());
  }
  // Kept for tick(), which must divide by the same expected seconds that sized the segments.
  currentWindows_ = windowsFor(durationSeconds);
  double total = 0;
  for (const PassType pass : passes) total += expectedPassSeconds(pass, currentWindows_);
  // Avoids dividing by zero when the list is empty.
  total = std::max(total, 1.0);
  std::map<PassType, Segment> segments;
  double before = 0;
  for (const PassType pass : passes) {
    const double own = expectedPassSeconds(pass, currentWindows_);
    // Ingest and transcribe at one window take 8 + 58 = 66 s, so they get 0 to 0.12 and 0.12 to 1.
    // A pass listed twice keeps only its later segment.
    segments[pass] = Segment{before / total, (before + own) / total};
    before += own;
  }
  // The bar's value is left alone, so recalibrating during a run cannot pull it back.
  segments_ = std::move(segments);
}

void ProgressEstimate::resetPassTiming() {
  passElapsed_ = 0;
  passProgress_ = 0;
  lastTickAt_.reset();
}

void ProgressEstimate::markRunStart() {
  baselinePending_ = true;
  baselineAt_.reset();
  baselineProgress_ = 0;
}

void ProgressEstimate::raiseOverall(double value) {
  if (value > overall_) overall_ = value;
}

bool ProgressEstimate::tick(TimePoint now, bool running, std::optional<PassType> currentPass,
                            std::optional<ClipProgress> clipProgress) {
  if (!running) {
    lastTickAt_.reset();
    return false;
  }
  const double dt = lastTickAt_ ? secondsBetween(*lastTickAt_, now) : 0;
  // Stored before the early returns below, so time spent without a known pass is not credited to
  // the next one.
  lastTickAt_ = now;
  if (!currentPass) return false;
  const auto segment = segments_.find(*currentPass);
  if (segment == segments_.end()) return false;

  double fraction = 0;
  if (*currentPass == PassType::render && clipProgress && clipProgress->total > 0) {
    fraction = std::min(static_cast<double>(clipProgress->current) / static_cast<double>(clipProgress->total), 1.0);
  } else {
    passElapsed_ += dt;
    const double expected = expectedPassSeconds(*currentPass, currentWindows_);
    // Transcribe at one window expects 58 s: 29 s gives 0.5, and from about 55 s on the fraction
    // stays at 0.95.
    fraction = expected > 0 ? passElapsed_ / expected : timeBasedCeiling;
    fraction = std::min(fraction, timeBasedCeiling);
  }
  const double passBefore = passProgress_;
  const double overallBefore = overall_;
  if (fraction > passProgress_) passProgress_ = fraction;
  raiseOverall(segment->second.start + (segment->second.end - segment->second.start) * fraction);
  // Taken after the bar was raised, so this tick's own movement does not count as progress made
  // since the baseline.
  if (baselinePending_) {
    baselinePending_ = false;
    baselineAt_ = now;
    baselineProgress_ = overall_;
  }
  return passProgress_ != passBefore || overall_ != overallBefore;
}

void ProgressEstimate::passStarted(PassType pass) {
  resetPassTiming();
  if (const auto it = segments_.find(pass); it != segments_.end()) raiseOverall(it->second.start);
}

void ProgressEstimate::passCompleted(std::optional<PassType> currentPass) {
  passProgress_ = 1;
  if (!currentPass) return;
  if (const auto it = segments_.find(*currentPass); it != segments_.end()) raiseOverall(it->second.end);
}

void ProgressEstimate::passSkipped(PassType pass) {
  if (const auto it = segments_.find(pass); it != segments_.end()) raiseOverall(it->second.end);
}

void ProgressEstimate::finish() {
  passProgress_ = 1;
  overall_ = 1;
}

std::optional<std::string> ProgressEstimate::remainingTime(TimePoint now, bool running) const {
  if (!running || !baselineAt_) return std::nullopt;
  const double made = overall_ - baselineProgress_;
  if (!(made > kRemainingFloor)) return std::nullopt;
  const double elapsed = secondsBetween(*baselineAt_, now);
  // From 0.25 to 0.5 in 60 s is 240 s for a whole bar, so the remaining half takes 120 s, shown as
  // "2m 0s".
  const double remaining = (1 - overall_) * (elapsed / made);
  if (!(remaining > 0 && remaining < kRemainingCeilingSeconds)) return std::nullopt;
  return formatRemaining(remaining);
}

std::optional<double> elapsedSeconds(ProgressEstimate::TimePoint now, std::optional<ProgressEstimate::TimePoint> start,
                                     std::optional<ProgressEstimate::TimePoint> end) {
  if (!start) return std::nullopt;
  return secondsBetween(*start, end.value_or(now));
}

std::string formatRemaining(double seconds) {
  const double whole = std::trunc(seconds);
  // The range is checked before the cast because converting a double that does not fit the integer
  // is undefined behaviour.
  const std::int64_t s = std::isfinite(whole) && std::abs(whole) <= 1e12 ? static_cast<std::int64_t>(whole) : 0;
  if (s < 60) return std::to_string(s) + "s";
  return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
}

}  // namespace kelvara
