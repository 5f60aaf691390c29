#pragma once
// Overlays built the way the clip render service builds them for a clip (caption style preset
// and language → SubtitleOverlay; card style → tagline or title card; watermark; the cold open's
// overlays), so tests and samples look at what clips will show.

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara::render_test {

struct SampleTexts {
  std::string caption;
  std::string tagline;
};
SampleTexts sampleTexts(ContentLanguage language);

/// The fields of a caption line shown from `start` to `end` seconds, its words spread over that
/// time in proportion to their letters (the service's rule without word timings).
SubtitleOverlay::Fields captionFields(CaptionStylePreset preset, ContentLanguage language, const std::string& text, double start,
                                      double end, double captionScale = 1, const AccentPalette& palette = AccentPalette::gold());

/// A caption line shown from `start` to `end` seconds, its words spread over that time in
/// proportion to their letters (the service's rule without word timings).
std::shared_ptr<const SubtitleOverlay> captionOverlay(CaptionStylePreset preset, ContentLanguage language, const std::string& text,
                                                      double start, double end, double captionScale = 1,
                                                      const AccentPalette& palette = AccentPalette::gold());

/// The card of a style (none: null).
OverlayPointer cardOverlay(TaglineCardStylePreset style, ContentLanguage language, const std::string& tagline,
                           double taglineScale = 1, const AccentPalette& palette = AccentPalette::gold());

OverlayPointer watermarkOverlay(const std::string& text, const AccentPalette& palette = AccentPalette::gold());

/// The cold open's overlays for a cold open of `coldOpenSeconds`, in drawing order: vignette,
/// letterbox bars, cold-open caption (with a tagline), context label, flash.
std::vector<OverlayPointer> coldOpenOverlays(ContentLanguage language, const std::string& tagline, double coldOpenSeconds,
                                             const AccentPalette& palette = AccentPalette::gold());

}  // namespace kelvara::render_test
