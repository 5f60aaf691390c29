#pragma once
// Helpers shared by the media tests.

#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform/Media/VideoFrame.h"

namespace kelvara::platform::testing {

/// The frame number drawn into frame-counter*.mp4: ten 32-pixel columns, column i white when
/// bit i is set (read at the column centres of the middle row). -1 when a column is neither
/// clearly white nor clearly black.
int decodeFrameCounter(const VideoFrame& frame);

/// Mean of one BGRA channel (0 = B, 1 = G, 2 = R) over a rectangle.
double meanChannel(const VideoFrame& frame, int channel, int x, int y, int w, int h);

/// A BGRA frame of one opaque colour.
VideoFrame solidFrame(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r);

}  // namespace kelvara::platform::testing
