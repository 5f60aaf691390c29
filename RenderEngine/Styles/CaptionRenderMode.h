#pragma once
// How a caption marks the word being spoken.

namespace kelvara {

enum class CaptionRenderMode {
  plain,          ///< the whole line in the text colour
  wordHighlight,  ///< only the word being spoken in the accent colour
  karaoke,        ///< words take the accent colour as they are reached and keep it
};

}  // namespace kelvara
