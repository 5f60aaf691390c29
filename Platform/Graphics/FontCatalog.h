#pragma once
// The fonts the render engine names, mapped to faces installed on this system.
//
// The caption, card and label styles name Apple PostScript faces (Helvetica, PingFang,
// Hiragino, Apple SD Gothic Neo), none of which exist on Debian. The catalogue maps each to an
// installed Debian face (table()), so that a style keeps its weight and the right regional CJK
// glyphs, and the callers' own "not installed → fallback" rule is then applied to the mapped
// face: Helvetica → Nimbus Sans (fonts-urw-base35); PingFang SC and Hiragino Sans GB → Noto
// Sans CJK SC, PingFang TC → Noto Sans CJK TC, Hiragino Sans → Noto Sans CJK JP, Apple SD
// Gothic Neo → Noto Sans CJK KR (fonts-noto-cjk; the Medium and Black weights come from
// fonts-noto-cjk-extra).
//
// Contract
// - "Installed" means: fontconfig lists a TrueType/CFF face (the formats Pango draws; Type 1
//   copies of the same fonts do not count) whose PostScript name equals the mapped name
//   ignoring case, AND Pango, asked for the entry's family and weight, loads exactly that face.
// - Names are compared ignoring case ("helvetica-bold" is the catalogue's "Helvetica-Bold").
//   A name outside the catalogue is looked up as an installed PostScript name as it stands.
// - shared() resolves the whole table once per process, on first use, and logs each entry's
//   face and file (an error when the mapped face is missing). Lookups of names outside the
//   table are cached.
// - Thread-safe: shared() may be called from any thread; the catalogue is immutable apart from
//   its internally locked cache.

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/FontFace.h"

namespace kelvara::platform::graphics {

class FontCatalog {
 public:
  /// One mapping of the table.
  struct Entry {
    const char* requestedName;   ///< the Apple PostScript name callers use
    const char* postScriptName;  ///< the Debian face it maps to
    const char* family;          ///< that face's fontconfig family
    int weight;                  ///< and weight
    double lineHeightEm;         ///< line pitch at multiple 1 (see FontFace::lineHeightEm)
  };

  /// The process-wide catalogue (resolved on first use). Use this one.
  static const FontCatalog& shared();
  /// Resolves and logs the table anew (tests of the resolution itself; the program uses shared()).
  FontCatalog();
  /// The mapping table, in a fixed order.
  static std::span<const Entry> table();

  /// True when the name's face is installed (see the contract).
  bool isInstalled(std::string_view name) const;
  /// The face for a name: the catalogue's mapping (installed or not), or an installed face of
  /// that PostScript name; nullopt for an unknown name that is not installed.
  std::optional<FontFace> face(std::string_view name) const;
  /// The callers' font rule: the face of fontName when it is installed, else the face of
  /// fallbackFontName as it is, without a further probe. An unknown, uninstalled fallback gives
  /// a face of that family name at regular weight, which fontconfig substitutes when drawing.
  FontFace resolve(std::string_view fontName, std::string_view fallbackFontName) const;

  /// Every resolved catalogue face, in table() order (for diagnostics).
  const std::vector<FontFace>& catalogueFaces() const { return faces_; }

  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

 private:
  std::optional<FontFace> lookupInstalled(std::string_view name) const;

  std::vector<FontFace> faces_;  ///< parallel to table()
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::optional<FontFace>> uncatalogued_;  ///< by lower-case name
};

}  // namespace kelvara::platform::graphics
