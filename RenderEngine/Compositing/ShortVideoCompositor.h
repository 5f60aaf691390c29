#pragma once
// The frame compositor of every rendered clip: for one output frame it takes the single source
// frame, applies the instruction's filter chain (crop to the output size, then the cold-open
// push-in and colour ramp) and lays every overlay active at the frame's time on top, in entry
// order (later entries cover earlier ones).
//
// Contract
// - compose() checks, in this order: the instruction is a CompositorInstruction (else
//   CompositorError -1 "Invalid instruction type"); its first required track id is a 32-bit id,
//   the request's source track, and the request has a frame of it (else -2 "Missing source
//   frame"; only the first id is ever used); the output buffer it is given holds pixels (else
//   -3 "Failed to create output buffer"). Each error is logged first (category "RenderEngine",
//   error level). A failed request affects no other request.
// - The output buffer is the caller's frame of the render size (BGRA, no row padding); whatever it
//   holds is overwritten, and it comes back as the composed frame, so the caller can recycle it.
// - Overlays draw straight onto the filtered frame (OverlayRenderable::composite), which is
//   what laying each overlay's full-frame image over it gives. Without a crop transform the
//   filtered frame keeps the source's display size, overlays are drawn at that size, and the
//   result is placed at the bottom-left of the output buffer (CompositeBlender).
// - Pixels: BGRA in and out; blending in sRGB-encoded values (Platform/Graphics).
// - Threads: compose() is const and keeps no state between calls (the Y'CbCr form's overlay
//   layers are pooled and transparent again when a call returns), so the exporter's workers
//   call it for different frames at once; frames come out in whatever order they are asked
//   for, and each is a pure function of its request and the buffer's size. Errors from converting the source
//   picture (MediaError) pass through unchanged.
// - Straight into the encoder's picture (the Yuv420View form, what the exporter uses): where no
//   overlay draws, the crop is scaled from the source's Y'CbCr into the picture in one pass and
//   never becomes BGRA. Overlays are first laid over a transparent layer, in entry order; the
//   layer is then laid over the picture (Yuv420Picture's blendPremultipliedBgra) in the bands
//   of rows it inks, so only covered pixels are converted, once each way, and every other
//   sample is the scaling pass's. A frame in the colour ramp, and one without a crop
//   transform, is composed as BGRA as above and converted whole. The same
//   errors, in the same order (an unusable picture is -3).

#include "Platform/Media/VideoFrame.h"
#include "Platform/Media/Yuv420Picture.h"
#include "RenderEngine/Compositing/VideoCompositionRequest.h"

namespace kelvara {

class ShortVideoCompositor {
 public:
  /// The request's frame composed into `outputBuffer`, or throws (CompositorError or the
  /// conversion's error).
  platform::VideoFrame compose(const VideoCompositionRequest& request, platform::VideoFrame outputBuffer) const;
  /// The request's frame composed into `picture` (the render size), or throws as above.
  void compose(const VideoCompositionRequest& request, const platform::Yuv420View& picture) const;
};

/// Renders a composed image into an output buffer: the image's bottom-left corner at the
/// buffer's, the rest of the buffer transparent black.
namespace CompositeBlender {
void render(const platform::VideoFrame& image, platform::VideoFrame& buffer);
}

}  // namespace kelvara
