/*
 * Maps requested font names to faces that fontconfig lists and Pango really loads. The constructor
 * walks the fixed mapping table and keeps one FontFace per row in the same order, so a row index
 * is valid in both arrays. face() searches the table first and falls through to lookupInstalled(),
 * which probes the system and remembers its answer, misses included. isInstalled() and resolve()
 * build on face() and so share its matching rules. After construction only the cache changes, and
 * mutex_ guards it.
 */
#include "Platform/Graphics/FontCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Platform/Graphics/internal/PangoSupport.h"
#include "Platform/Log/Log.h"

namespace kelvara::platform::graphics {
namespace {

// Latin faces get the 1.0 em pitch of the Helvetica they stand for (ascent + descent, no line
// gap): the callers' budgets of n lines × multiple m × size are written for it. The CJK faces
// get 1.4 em, the pitch the caption budgets (maxLines × 1.4 × size) are written for; Noto Sans
// CJK's own 1.448 em would make every two-line CJK caption miss its budget by 3 %.
constexpr double kLatinPitch = 1.0;
constexpr double kCjkPitch = 1.4;

// The weight belongs to the mapped face, not to the number in the requested name: HiraginoSans-W6
// gives 500, HiraginoSansGB-W6 gives 700. Keep the array size equal to the number of rows: an
// extra row fails to compile, but a missing one leaves an entry of null pointers that the
// constructor would turn into strings.
constexpr std::array<FontCatalog::Entry, 13> kTable{{
    {"Helvetica", "NimbusSans-Regular", "Nimbus Sans", 400, kLatinPitch},
    {"Helvetica-Bold", "NimbusSans-Bold", "Nimbus Sans", 700, kLatinPitch},
    {"PingFangSC-Medium", "NotoSansCJKsc-Medium", "Noto Sans CJK SC", 500, kCjkPitch},
    {"PingFangSC-Semibold", "NotoSansCJKsc-Bold", "Noto Sans CJK SC", 700, kCjkPitch},
    {"HiraginoSansGB-W6", "NotoSansCJKsc-Bold", "Noto Sans CJK SC", 700, kCjkPitch},
    {"PingFangTC-Medium", "NotoSansCJKtc-Medium", "Noto Sans CJK TC", 500, kCjkPitch},
    {"PingFangTC-Semibold", "NotoSansCJKtc-Bold", "Noto Sans CJK TC", 700, kCjkPitch},
    {"HiraginoSans-W6", "NotoSansCJKjp-Medium", "Noto Sans CJK JP", 500, kCjkPitch},
    {"HiraginoSans-W7", "NotoSansCJKjp-Bold", "Noto Sans CJK JP", 700, kCjkPitch},
    {"HiraginoSans-W8", "NotoSansCJKjp-Black", "Noto Sans CJK JP", 900, kCjkPitch},
    {"AppleSDGothicNeo-Medium", "NotoSansCJKkr-Medium", "Noto Sans CJK KR", 500, kCjkPitch},
    {"AppleSDGothicNeo-Bold", "NotoSansCJKkr-Bold", "Noto Sans CJK KR", 700, kCjkPitch},
    {"AppleSDGothicNeo-Heavy", "NotoSansCJKkr-Black", "Noto Sans CJK KR", 900, kCjkPitch},
}};

// Folds byte by byte, so the length stays the same. The unsigned char parameter matters because
// std::tolower is undefined for negative values, which a plain char above 0x7F can be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

const Logger& log() {
  static const Logger logger("com.kelvaraworks", "Graphics");
  return logger;
}

/// The installed face with that PostScript name (ignoring case), if any.
const detail::InstalledFace* findInstalled(const std::vector<detail::InstalledFace>& faces, std::string_view name) {
  // The first match in list order wins. The result points into the caller's vector, so it must not
  // outlive it.
  for (const auto& f : faces)
    if (equalsIgnoringCase(f.postScriptName, name)) return &f;
  return nullptr;
}

/// What Pango really loads for a face: its PostScript name and file.
std::pair<std::string, std::string> loadedFace(const FontFace& face) {
  // Selection goes by family and weight, so a listed face is not proof that Pango picks it. The
  // font is therefore loaded and its name read back for the caller to compare.
  PangoContext* context = detail::threadContext();
  auto description = detail::describe(face, 40);
  detail::GObjectPtr<PangoFont> font(pango_context_load_font(context, description.get()));
  return {detail::postScriptName(font.get()), detail::fontFile(font.get())};
}

}  // namespace

std::span<const FontCatalog::Entry> FontCatalog::table() { return kTable; }

// The static is built once, and concurrent first callers wait until the table is resolved.
const FontCatalog& FontCatalog::shared() {
  static const FontCatalog catalog;
  return catalog;
}

FontCatalog::FontCatalog() {
  const auto installed = detail::listInstalledFaces();
  faces_.reserve(kTable.size());
  for (const Entry& entry : kTable) {
    FontFace face;
    face.requestedName = entry.requestedName;
    face.postScriptName = entry.postScriptName;
    face.family = entry.family;
    face.weight = entry.weight;
    face.lineHeightEm = entry.lineHeightEm;
    if (findInstalled(installed, entry.postScriptName)) {
      const auto [loaded, file] = loadedFace(face);
      // A request for weight 500 may be answered with a neighbouring weight of the same family,
      // hence the comparison by name.
      if (equalsIgnoringCase(loaded, entry.postScriptName)) {
        face.installed = true;
        log().info("Font catalogue: %{public}s -> %{public}s (%{public}s)", entry.requestedName, loaded, file);
      } else {
        log().error("Font catalogue: %{public}s -> %{public}s is installed, but family \"%{public}s\" weight %d loads %{public}s; "
                    "treated as not installed",
                    entry.requestedName, entry.postScriptName, entry.family, entry.weight, loaded.empty() ? "nothing" : loaded);
      }
    } else {
      log().error("Font catalogue: %{public}s -> %{public}s is not installed; text asking for it falls back", entry.requestedName,
                  entry.postScriptName);
    }
    // Added on every path, installed or not, because face() takes faces_[i] as the result for
    // kTable[i].
    faces_.push_back(std::move(face));
  }
}

// A table name returns its mapping even if a real face of that name is installed, since the table
// is searched first.
std::optional<FontFace> FontCatalog::face(std::string_view name) const {
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (equalsIgnoringCase(kTable[i].requestedName, name)) {
      FontFace face = faces_[i];
      // The copy carries the caller's spelling, so "helvetica-bold" comes back as written, while
      // the shared entry stays unchanged.
      face.requestedName = std::string(name);
      return face;
    }
  return lookupInstalled(name);
}

bool FontCatalog::isInstalled(std::string_view name) const {
  const auto f = face(name);
  // A catalogued name with a missing face still yields a value, so both tests are needed.
  return f && f->installed;
}

FontFace FontCatalog::resolve(std::string_view fontName, std::string_view fallbackFontName) const {
  if (auto f = face(fontName); f && f->installed) return *f;
  if (auto f = face(fallbackFontName)) return *f;
  // lineHeightEm stays 0 here, which selects the substitute's own ascent + descent as the pitch.
  FontFace unknown;
  unknown.requestedName = std::string(fallbackFontName);
  unknown.postScriptName = std::string(fallbackFontName);
  unknown.family = std::string(fallbackFontName);
  return unknown;
}

std::optional<FontFace> FontCatalog::lookupInstalled(std::string_view name) const {
  const std::string key = lower(name);
  {
    std::lock_guard lock(mutex_);
    if (auto it = uncatalogued_.find(key); it != uncatalogued_.end()) {
      // A key with an empty optional is a remembered miss, so a font installed later stays unseen
      // by this catalogue.
      if (!it->second) return std::nullopt;
      FontFace face = *it->second;
      face.requestedName = std::string(name);
      return face;
    }
  }
  // Looked up without the lock (fontconfig and Pango are slow and thread-safe here); a race
  // computes the same answer twice.
  std::optional<FontFace> result;
  // An empty name skips the probe and is cached as a miss.
  if (!name.empty()) {
    const auto installed = detail::listInstalledFaces();
    if (const auto* found = findInstalled(installed, name)) {
      FontFace face;
      face.requestedName = std::string(name);
      face.postScriptName = found->postScriptName;
      face.family = found->family;
      face.weight = found->weight;
      face.italic = found->italic;
      face.installed = equalsIgnoringCase(loadedFace(face).first, found->postScriptName);
      if (!face.installed)
        log().error("Font catalogue: %{public}s is installed but family \"%{public}s\" does not load it; treated as not installed",
                    found->postScriptName, found->family);
      result = face;
    }
  }
  std::lock_guard lock(mutex_);
  // emplace keeps an entry that another thread stored in the meantime.
  uncatalogued_.emplace(key, result);
  return result;
}

}  // namespace kelvara::platform::graphics
