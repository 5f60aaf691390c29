#pragma once
// How a caption line enters when it starts.

namespace kelvara {

enum class CaptionEntrance {
  none,
  popIn,  ///< box and text grow from 80 % to full size while fading in
};

}  // namespace kelvara
