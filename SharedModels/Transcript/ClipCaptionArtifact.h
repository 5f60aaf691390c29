#pragma once
// The per-clip caption file "captions_<CLIP-UUID>.json": one transcript segment per caption
// line with its times and tokens. Written by the caption service; read by the clip list, the
// editor and the single-clip re-render. Strict: an unknown "timing" or "language" fails the file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Json/Json.h"
#include "Platform/Json/RawEnum.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

/// How a caption artifact's cue times were obtained.
enum class CaptionTiming { anchored, estimated, none };

template <>
struct platform::RawEnumTraits<CaptionTiming> {
  static constexpr std::array cases{
      std::pair{CaptionTiming::anchored, std::string_view{"anchored"}},
      std::pair{CaptionTiming::estimated, std::string_view{"estimated"}},
      std::pair{CaptionTiming::none, std::string_view{"none"}},
  };
};

struct ClipCaptionArtifact {
  static constexpr std::int64_t currentSchemaVersion = 7;

  std::int64_t schemaVersion = currentSchemaVersion;  ///< as read; always 7 when made here
  std::string clipId;                                 ///< the clip id's UUID text
  ContentLanguage language = ContentLanguage::english;
  std::vector<TranscriptSegment> cues;                ///< display order; empty without usable captions
  CaptionTiming timing = CaptionTiming::none;
  std::optional<std::string> failureReason;
  std::optional<std::string> restoreRequestId;        ///< the cloud restore-punctuation request, if any

  ClipCaptionArtifact() = default;
  /// schemaVersion is always currentSchemaVersion.
  ClipCaptionArtifact(std::string clipId, ContentLanguage language, std::vector<TranscriptSegment> cues,
                      CaptionTiming timing, std::optional<std::string> failureReason,
                      std::optional<std::string> restoreRequestId);

  bool operator==(const ClipCaptionArtifact& other) const;

  /// The two optional keys are left out when absent.
  platform::Json toJson() const;
  /// Requires schemaVersion, clipId, language, cues and timing. Does not compare the version;
  /// the versioned artifact read does.
  static ClipCaptionArtifact fromJson(const platform::Json& j);
};

}  // namespace kelvara
