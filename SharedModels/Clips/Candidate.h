#pragma once
// One clip the analysis found in a library video, with the small values that travel with it.
// Plain values without side effects. Times are seconds of the source video; integers are
// 64-bit. Texts compare by canonical equivalence. JSON keys are the field names; absent
// optionals are left out, and a missing key or null reads back as absent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Json/Json.h"
#include "Platform/Json/RawEnum.h"
#include "SharedModels/Clips/CandidateStage.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

enum class IntegrityRisk { low, medium, high };

template <>
struct platform::RawEnumTraits<IntegrityRisk> {
  static constexpr std::array cases{
      std::pair{IntegrityRisk::low, std::string_view{"low"}},
      std::pair{IntegrityRisk::medium, std::string_view{"medium"}},
      std::pair{IntegrityRisk::high, std::string_view{"high"}},
  };
};

/// Derived from a quality score; never stored or coded.
enum class QualityTier { strong, good, fair };

namespace quality_tier {
inline constexpr std::int64_t levelCount = 3;
/// 5 strong, 4 good, every other value fair.
constexpr QualityTier fromScore(std::int64_t score) {
  return score == 5 ? QualityTier::strong : score == 4 ? QualityTier::good : QualityTier::fair;
}
}  // namespace quality_tier

/// "Strong", "Good", "Fair".
constexpr std::string_view label(QualityTier tier) {
  switch (tier) {
    case QualityTier::strong: return "Strong";
    case QualityTier::good: return "Good";
    case QualityTier::fair: return "Fair";
  }
  return {};
}

/// 3, 2, 1 (out of quality_tier::levelCount).
constexpr std::int64_t level(QualityTier tier) {
  switch (tier) {
    case QualityTier::strong: return 3;
    case QualityTier::good: return 2;
    case QualityTier::fair: return 1;
  }
  return 0;
}

struct Tagline {
  std::string text;
  bool integrityCheckPassed = false;

  bool operator==(const Tagline& other) const;
  platform::Json toJson() const;
  static Tagline fromJson(const platform::Json& j);  ///< both keys required
};

/// The quote that plays before the clip as a hook teaser.
struct ColdOpen {
  std::string quoteText;
  double startSeconds = 0;
  double endSeconds = 0;

  /// True when the quote starts at least 0.5 s after the clip's start (NaN gives false).
  bool isPlayable(double clipStartSeconds) const { return startSeconds - clipStartSeconds >= 0.5; }

  bool operator==(const ColdOpen& other) const;
  platform::Json toJson() const;
  static ColdOpen fromJson(const platform::Json& j);  ///< all keys required
};

struct Candidate {
  ClipID id;
  VideoID videoId;
  double startSeconds = 0;
  double endSeconds = 0;
  std::optional<std::int64_t> qualityScore;    ///< higher is better
  std::optional<std::int64_t> rank;            ///< smaller is better
  std::optional<IntegrityRisk> integrityRisk;
  std::optional<std::vector<std::string>> defects;  ///< codes; see defectDisplayText
  std::optional<std::vector<Tagline>> taglines;
  std::optional<ColdOpen> coldOpen;
  CandidateSource source = CandidateSource::localBasic;
  CandidateStage stage = CandidateStage::discovered;
  std::optional<std::string> thumbnailPath;
  std::optional<std::string> renderPath;
  std::optional<FramingIssue> framingIssue;    ///< absent when clean or not yet judged

  /// endSeconds − startSeconds, not clamped.
  double duration() const { return endSeconds - startSeconds; }
  /// Absent when there is no quality score.
  std::optional<QualityTier> tier() const {
    if (!qualityScore) return std::nullopt;
    return quality_tier::fromScore(*qualityScore);
  }

  /// User text of a defect code: six known codes (exact match), otherwise "_" becomes a blank
  /// and each blank-separated word is capitalised (first letter upper, the rest lower).
  static std::string defectDisplayText(std::string_view code);

  bool operator==(const Candidate& other) const;
  platform::Json toJson() const;
  /// id, videoId, startSeconds, endSeconds, source and stage are required; strict otherwise.
  static Candidate fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::Tagline> {
  std::size_t operator()(const kelvara::Tagline& v) const noexcept;
};
template <>
struct std::hash<kelvara::ColdOpen> {
  std::size_t operator()(const kelvara::ColdOpen& v) const noexcept;
};
template <>
struct std::hash<kelvara::Candidate> {
  std::size_t operator()(const kelvara::Candidate& v) const noexcept;
};
