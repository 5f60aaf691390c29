#pragma once
// Texts the render engine's errors share.

namespace kelvara::render_engine {

/// The end of a sentence about a render that may have failed for want of disk space.
inline constexpr const char* kCheckSpaceThenRetry = " Check that the disk has free space, then try again.";

}  // namespace kelvara::render_engine
