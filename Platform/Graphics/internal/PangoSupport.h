#pragma once
// Pango and fontconfig plumbing shared by the font catalogue and the text layout.
// Internal to Platform/Graphics.
//
// Pango's cairo font map is per thread (pango_cairo_font_map_get_default()), and PangoContext /
// PangoLayout objects are not thread-safe; everything here works with the calling thread's map.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/FontFace.h"

namespace kelvara::platform::graphics::detail {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const {
    if (d) pango_font_description_free(d);
  }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

/// This thread's Pango context for layout: unhinted outlines and metrics, unrounded glyph
/// positions and greyscale antialiasing, so a layout scales smoothly with the font size and draws
/// the same at any transform. Owned by the thread; valid until the thread ends.
PangoContext* threadContext();

/// A description selecting the face at an absolute size in pixels.
FontDescriptionPtr describe(const FontFace& face, double sizePixels);

/// The Pango language for a BCP 47 content-language tag. Chinese script subtags become the
/// region tags fontconfig sorts fallback faces by (and HarfBuzz maps to the same OpenType
/// language systems): zh-Hans → zh-cn, zh-Hant → zh-tw (zh-Hant-HK → zh-hk, zh-Hant-MO → zh-mo).
/// Other tags pass through. Null for an empty tag.
PangoLanguage* languageFor(const std::string& tag);

/// PostScript name of a loaded font (empty when it has none).
std::string postScriptName(PangoFont* font);
/// File a loaded font comes from (empty when unknown).
std::string fontFile(PangoFont* font);

/// A face fontconfig lists that Pango can draw (TrueType or CFF outlines).
struct InstalledFace {
  std::string postScriptName;
  std::string family;
  int weight = 400;  ///< OpenType weight
  bool italic = false;
  std::string file;
};
/// Every drawable face fontconfig knows, in fontconfig's order.
std::vector<InstalledFace> listInstalledFaces();

}  // namespace kelvara::platform::graphics::detail
