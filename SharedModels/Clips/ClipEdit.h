#pragma once
// The user's overrides of one clip, made in the clip editor. An absent optional field means "no
// override": the clip then uses the AI's choice or the project default from RenderSettings.
// A value-initialised ClipEdit{} is the default edit (first tagline, everything on, no
// overrides). Plain value; safe to copy between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {

struct ClipEdit {
  std::int64_t taglineIndex = 0;           ///< index into the clip's AI taglines (0 = first)
  std::optional<std::string> taglineText;  ///< user wording; absent: the chosen tagline's own text
  bool captionsEnabled = true;             ///< captions are burned in
  bool taglineEnabled = true;              ///< the tagline card is shown
  bool introEnabled = true;                ///< the clip opens with its hook teaser when it has one
  std::optional<TaglineCardStylePreset> taglineStyle;
  std::optional<double> taglineFontScale;
  std::optional<CaptionStylePreset> captionStyle;
  std::optional<double> captionFontScale;
  /// One text per caption line, in order; absent: the AI's caption texts.
  std::optional<std::vector<std::string>> captionTextOverrides;

  /// The edit presented as the AI default; the clip list keeps no entry for a clip at it.
  static ClipEdit defaultEdit() { return {}; }

  /// taglineIndex and the three flags always; each optional only when present (never as null).
  /// Throws JsonError when a font scale is not finite.
  platform::Json toJson() const;
  /// taglineIndex and the three flags required; every other key may be missing or null (absent).
  /// Unknown preset texts read as the fallback preset, present. A wrong JSON type under any known
  /// key throws JsonError; unknown keys are ignored.
  static ClipEdit fromJson(const platform::Json& json);

  /// Texts byte for byte, floats numerically (absent differs from any present value).
  bool operator==(const ClipEdit&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::ClipEdit> {
  std::size_t operator()(const kelvara::ClipEdit& value) const noexcept;
};
