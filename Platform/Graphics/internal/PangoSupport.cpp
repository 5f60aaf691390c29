#include "Platform/Graphics/internal/PangoSupport.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kelvara::platform::graphics::detail {
namespace {

struct ThreadContext {
  GObjectPtr<PangoContext> context;
  ThreadContext() {
    context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    if (!context) throw std::runtime_error("Pango: cannot create a context");
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context.get(), FALSE);
  }
};

PangoStyle styleFor(bool italic) { return italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL; }

}  // namespace

PangoContext* threadContext() {
  thread_local ThreadContext context;
  return context.context.get();
}

FontDescriptionPtr describe(const FontFace& face, double sizePixels) {
  FontDescriptionPtr d(pango_font_description_new());
  pango_font_description_set_family(d.get(), face.family.empty() ? "sans-serif" : face.family.c_str());
  pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(face.weight));
  pango_font_description_set_style(d.get(), styleFor(face.italic));
  const double size = std::isfinite(sizePixels) && sizePixels > 0 ? sizePixels : 1.0 / PANGO_SCALE;
  pango_font_description_set_absolute_size(d.get(), std::max(1.0, std::round(size * PANGO_SCALE)));
  return d;
}

PangoLanguage* languageFor(const std::string& tag) {
  if (tag.empty()) return nullptr;
  std::string lower(tag);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::replace(lower.begin(), lower.end(), '_', '-');
  auto startsWith = [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; };
  if (startsWith("zh-hant")) {
    if (lower.find("-hk") != std::string::npos) return pango_language_from_string("zh-hk");
    if (lower.find("-mo") != std::string::npos) return pango_language_from_string("zh-mo");
    return pango_language_from_string("zh-tw");
  }
  if (startsWith("zh-hans")) return pango_language_from_string("zh-cn");
  return pango_language_from_string(lower.c_str());
}

std::string postScriptName(PangoFont* font) {
  if (!font || !PANGO_IS_FC_FONT(font)) return {};
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcChar8* name = nullptr;
  if (!pattern || FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch || !name) return {};
  return reinterpret_cast<const char*>(name);
}

std::string fontFile(PangoFont* font) {
  if (!font || !PANGO_IS_FC_FONT(font)) return {};
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcChar8* file = nullptr;
  if (!pattern || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

std::vector<InstalledFace> listInstalledFaces() {
  std::vector<InstalledFace> faces;
  if (!FcInit()) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_FILE, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* ps = nullptr;
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch || !ps) continue;
      // Pango (>= 1.44, HarfBuzz shaping) draws only TrueType and CFF outlines.
      if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) continue;
      const char* fmt = reinterpret_cast<const char*>(format);
      if (std::strcmp(fmt, "TrueType") != 0 && std::strcmp(fmt, "CFF") != 0) continue;
      InstalledFace face;
      face.postScriptName = reinterpret_cast<const char*>(ps);
      if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family) face.family = reinterpret_cast<const char*>(family);
      double weight = FC_WEIGHT_REGULAR;
      if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) != FcResultMatch) {
        int w = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &w) == FcResultMatch) weight = w;
      }
      face.weight = FcWeightToOpenType(static_cast<int>(std::lround(weight)));
      int slant = FC_SLANT_ROMAN;
      if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch) face.italic = slant != FC_SLANT_ROMAN;
      if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) face.file = reinterpret_cast<const char*>(file);
      faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

}  // namespace kelvara::platform::graphics::detail

// Leak-checker suppressions for the font stack, compiled only into AddressSanitizer builds.
// fontconfig leaks a little while parsing its configuration, and the per-thread Pango font maps
// of threads that never exit (the main thread) keep their fontconfig patterns until the process
// ends. None of it grows with use, but LeakSanitizer would fail every process that lays out
// text. The hook lives in this file because every user of the text layout links it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpangoft2-1.0.so\n";
}
// Without this every such process ends by printing the table of suppressions it used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

// ThreadSanitizer cannot see the synchronisation inside GLib (futex-based locks, the slice
// allocator's per-thread magazines) that hands fontconfig patterns from Pango's font-matching
// thread ("[pango] FcFontSetMatch") to the thread that asked, nor HarfBuzz's lazily loaded,
// atomically published font tables, which faces shared between threads fill on first use.
// Every first use of a font on a worker thread is then reported. These suppressions add to the
// project's suppressions file.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:FcValueSave\n"
         "race:libglib-2.0.so\n"
         "race:libharfbuzz.so\n";
}
#endif
