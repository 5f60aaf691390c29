#pragma once
// Internal: where a crop of the upright, square-pixel picture lies in the coded picture.

#include "Platform/Media/CropRect.h"
#include "Platform/Media/internal/DisplayMatrix.h"

namespace kelvara::platform::detail {

/// A rectangle of coded pixels.
struct CodedRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CodedRect&, const CodedRect&) = default;
};

/// The upright display size of a coded picture: the width stretched by the sample aspect ratio
/// (an anamorphic 1440x1080 at 4:3 displays 1920 wide), then turned by the orientation.
struct DisplaySize {
  double width = 0, height = 0;
};
DisplaySize uprightDisplaySize(int codedWidth, int codedHeight, double sampleAspect, Orientation orientation);

/// The coded rectangle under `crop` (upright display pixels). The size is rounded to whole
/// pixels; the origin is rounded to the chroma grid (multiples of 1 << chromaShiftX/Y, so that
/// 4:2:0 planes can be cropped by offsetting their pointers): up to one coded pixel from the
/// exact position in each direction. A rectangle that reaches up to one pixel past an edge is
/// moved back inside. Throws MediaError(invalidArgument) for a non-finite or empty rectangle or
/// one that lies further outside the picture.
CodedRect codedCrop(const CropRect& crop, int codedWidth, int codedHeight, double sampleAspect, Orientation orientation,
                    int chromaShiftX, int chromaShiftY);

}  // namespace kelvara::platform::detail
