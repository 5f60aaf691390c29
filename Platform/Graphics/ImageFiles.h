#pragma once
// PNG and JPEG files of canvases.
//
// Contract
// - Writing never leaves a partial file at the destination: the bytes are encoded in memory,
//   written to "<path>.tmp" (a stale file of that name is removed first), synced and renamed
//   over the destination. An existing file is replaced only once the new one is complete; on
//   failure the temporary file is removed and the old file, if any, is untouched.
// - Pixels are un-premultiplied on the way out. PNG keeps the alpha channel (8-bit RGBA, or
//   RGB when every pixel is opaque). JPEG has no alpha: it stores each pixel's straight colour
//   (fully transparent pixels as black), baseline, 4:2:0 chroma, at the given quality
//   (libturbojpeg's 1–100 scale).
// - Reading gives an owned, premultiplied canvas (JPEG and alpha-less PNG: opaque).
// - Errors: encoding/decoding failures throw GraphicsError (encodingFailed / decodingFailed);
//   file-system failures std::system_error.
// - Threads: every function may run on any thread, concurrently with the others (reading the
//   same canvas from several threads is fine).

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Graphics/Canvas.h"

namespace kelvara::platform::graphics {

inline constexpr int kDefaultJpegQuality = 85;

std::string encodePng(const Canvas& canvas);
std::string encodeJpeg(const Canvas& canvas, int quality = kDefaultJpegQuality);

void writePng(const Canvas& canvas, const std::filesystem::path& path);
void writeJpeg(const Canvas& canvas, const std::filesystem::path& path, int quality = kDefaultJpegQuality);

Canvas decodePng(std::string_view bytes);
Canvas decodeJpeg(std::string_view bytes);
Canvas readPng(const std::filesystem::path& path);
Canvas readJpeg(const std::filesystem::path& path);

}  // namespace kelvara::platform::graphics
