#pragma once
// Gaussian blur approximated by three successive box blurs per axis (error well under one
// 8-bit step for the radii used here), on premultiplied ARGB or 8-bit alpha images in place.
// `sigma` is in the image's pixels. Pure function of the pixels; safe on any thread.

#include <QImage>

namespace kelvara::detail {

/// Format_ARGB32_Premultiplied or Format_Alpha8; other formats are converted first.
void gaussianBlur(QImage& image, double sigma);

}  // namespace kelvara::detail
