#pragma once
// What the frame selection and the stills share: one frame grabbed near a time, the crop
// transform of a clip's still, and the crop of a frame at a still's scale. Framed exactly as the
// rendered clip is (CropTransform, upright display pixels).

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "RenderEngine/Compositing/CropTransform.h"

namespace kelvara::render_engine {

/// How far from the asked time a still's frame may lie.
inline constexpr double kStillFrameTolerance = 0.5;

/// A still's time (seconds, source or clip time) at timescale 600. Throws MediaError
/// (invalidArgument) for a time that is not finite or beyond what a media time holds, so a clip
/// whose bounds are absurd fails like a frame that cannot be grabbed.
platform::MediaTime stillTime(double seconds);

/// The frame displayed at t, or when t lies past the last frame, the one displayed up to 0.5 s
/// earlier. Throws MediaError(decodeFailed) when there is none, and the sampler's errors.
platform::FrameSampler::DecodedFrame grabFrame(platform::FrameSampler& sampler, platform::MediaTime t);

/// The crop transform for a still of a frame of that display size: the track's keyframes (from
/// a readable track) or the centred crop, framing the frame's own size, output 1080 × 1920.
/// `trackError` receives the reason when a given track could not be used.
CropTransform stillCropTransform(const std::optional<std::filesystem::path>& cropTrackURL,
                                 const platform::FrameSampler::DisplaySize& frameSize,
                                 std::optional<std::string>* trackError);

/// The crop of `frame` at clip time `offset`, scaled by maxHeight / the output height, placed
/// at the bottom-left of a maxWidth × maxHeight image (whole pixels, rounded). Nullopt when the
/// scaled crop is empty.
std::optional<platform::VideoFrame> renderStill(const platform::FrameSampler::DecodedFrame& frame,
                                                const CropTransform& transform, platform::MediaTime offset,
                                                platform::graphics::Size maxSize);

}  // namespace kelvara::render_engine
