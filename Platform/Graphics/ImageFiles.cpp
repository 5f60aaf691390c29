/*
 * Converts canvases to PNG and JPEG bytes and back, with file variants that add the atomic write
 * or the whole-file read. PNG goes through Cairo, whose stream callbacks append to a string or
 * advance a cursor; JPEG goes through TurboJPEG, after a pass that undoes the premultiplication.
 * Encoding finishes in memory before the file system is touched, so an encoding failure leaves the
 * destination as it was. Library handles sit in unique_ptr wrappers, so a throw still releases
 * them.
 */
#include "Platform/Graphics/ImageFiles.h"

#include <cairo.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "Platform/Files/Files.h"
#include "Platform/Graphics/GraphicsError.h"

namespace kelvara::platform::graphics {
namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjPtr = std::unique_ptr<void, TjDestroy>;

// Adding half the divisor rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128.
// The zero test prevents a division by zero, and the cap stops a component larger than its alpha
// from wrapping in the cast.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return c;
  return static_cast<std::uint8_t>(std::min<unsigned>(255, (c * 255u + a / 2u) / a));
}

/// Writes through "<path>.tmp": a stale temporary (even a symbolic link) is removed first, so
/// the atomic writer can create it afresh.
void writeAtomically(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  ::unlink(tmp.c_str());  // a failure other than "missing" shows up as the writer's own error
  files::writeFileAtomically(path, bytes, files::AtomicWriteOptions{tmp, true});
}

struct ReadCursor {
  std::string_view bytes;
  std::size_t offset = 0;
};

// A request for more than the remaining bytes means truncated input, so it fails whole without
// moving the cursor. offset never passes the size, which keeps the subtraction from wrapping.
cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  if (cursor->bytes.size() - cursor->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->bytes.data() + cursor->offset, length);
  cursor->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendChunk(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string encodePng(const Canvas& canvas) {
  // Cairo reads the memory only; it un-premultiplies while writing.
  SurfacePtr surface(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(canvas.data()), CAIRO_FORMAT_ARGB32, canvas.width(),
                                                         canvas.height(), canvas.bytesPerRow()));
  // Cairo hands back an error surface rather than null, for example for a row stride it does not
  // accept, so the status must be asked.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw GraphicsError(GraphicsError::Kind::encodingFailed, cairo_status_to_string(cairo_surface_status(surface.get())));
  std::string bytes;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), appendChunk, &bytes);
  if (status != CAIRO_STATUS_SUCCESS) throw GraphicsError(GraphicsError::Kind::encodingFailed, cairo_status_to_string(status));
  return bytes;
}

// TurboJPEG knows nothing of premultiplication: given the canvas rows directly, half-transparent
// white would be stored as mid grey. The colours are therefore divided out into a separate buffer
// first.
std::string encodeJpeg(const Canvas& canvas, int quality) {
  if (quality < 1 || quality > 100)
    throw GraphicsError(GraphicsError::Kind::encodingFailed, "JPEG quality " + std::to_string(quality) + " is outside 1…100");
  const int w = canvas.width();
  const int h = canvas.height();
  std::vector<std::uint8_t> straight(static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row) {
    // Source rows advance by bytesPerRow, which may include padding; destination rows are exactly
    // w * 4 bytes, the pitch passed to tjCompress2.
    const std::uint8_t* src = canvas.data() + static_cast<std::size_t>(row) * canvas.bytesPerRow();
    std::uint8_t* dst = straight.data() + static_cast<std::size_t>(row) * w * 4;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t a = src[4 * x + 3];
      dst[4 * x + 0] = unpremultiply(src[4 * x + 0], a);
      dst[4 * x + 1] = unpremultiply(src[4 * x + 1], a);
      dst[4 * x + 2] = unpremultiply(src[4 * x + 2], a);
      dst[4 * x + 3] = 255;
    }
  }
  TjPtr compressor(tjInitCompress());
  if (!compressor) throw GraphicsError(GraphicsError::Kind::encodingFailed, tjGetErrorStr2(nullptr));
  // Starting from null makes TurboJPEG allocate the output itself, so it has to be returned with
  // tjFree on the failure path as well as after the copy.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(compressor.get(), straight.data(), w, w * 4, h, TJPF_BGRX, &out, &size, TJSAMP_420, quality, 0) != 0) {
    const std::string message = tjGetErrorStr2(compressor.get());
    tjFree(out);
    throw GraphicsError(GraphicsError::Kind::encodingFailed, message);
  }
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return bytes;
}

void writePng(const Canvas& canvas, const std::filesystem::path& path) { writeAtomically(path, encodePng(canvas)); }

void writeJpeg(const Canvas& canvas, const std::filesystem::path& path, int quality) {
  writeAtomically(path, encodeJpeg(canvas, quality));
}

Canvas decodePng(std::string_view bytes) {
  ReadCursor cursor{bytes};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(readChunk, &cursor));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw GraphicsError(GraphicsError::Kind::decodingFailed, std::string("PNG: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  const int w = cairo_image_surface_get_width(surface.get());
  const int h = cairo_image_surface_get_height(surface.get());
  Canvas canvas(w, h);
  // Painting converts whatever format Cairo decoded (RGB24, A8, …) into premultiplied ARGB32.
  SurfacePtr target(
      cairo_image_surface_create_for_data(canvas.data(), CAIRO_FORMAT_ARGB32, w, h, canvas.bytesPerRow()));
  cairo_t* cr = cairo_create(target.get());
  // SOURCE replaces the canvas pixels, alpha included, instead of blending over what they held.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_paint(cr);
  // Errors stick to a Cairo context, so this one check covers its creation, the source and the
  // paint. It must come before cairo_destroy.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target.get());
  if (status != CAIRO_STATUS_SUCCESS) throw GraphicsError(GraphicsError::Kind::decodingFailed, cairo_status_to_string(status));
  return canvas;
}

Canvas decodeJpeg(std::string_view bytes) {
  TjPtr decompressor(tjInitDecompress());
  if (!decompressor) throw GraphicsError(GraphicsError::Kind::decodingFailed, tjGetErrorStr2(nullptr));
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  // The header supplies the canvas size before any pixel is decoded.
  if (tjDecompressHeader3(decompressor.get(), data, bytes.size(), &w, &h, &subsampling, &colorspace) != 0 || w <= 0 || h <= 0)
    throw GraphicsError(GraphicsError::Kind::decodingFailed, std::string("JPEG: ") + tjGetErrorStr2(decompressor.get()));
  Canvas canvas(w, h);
  // A nonzero result can also be a mere warning about damaged data; the canvas is then still
  // returned with what was decoded, and only a fatal error throws. Decoding to BGRA sets alpha to
  // 255, so the pixels need no premultiplying.
  if (tjDecompress2(decompressor.get(), data, bytes.size(), canvas.data(), w, canvas.bytesPerRow(), h, TJPF_BGRA, 0) != 0 &&
      tjGetErrorCode(decompressor.get()) == TJERR_FATAL)
    throw GraphicsError(GraphicsError::Kind::decodingFailed, std::string("JPEG: ") + tjGetErrorStr2(decompressor.get()));
  return canvas;
}

Canvas readPng(const std::filesystem::path& path) { return decodePng(files::readFile(path)); }
Canvas readJpeg(const std::filesystem::path& path) { return decodeJpeg(files::readFile(path)); }

}  // namespace kelvara::platform::graphics
