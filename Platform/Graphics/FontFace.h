#pragma once
// One font face as the text layout uses it: what was asked for, what is drawn, and the line
// pitch layouts give it. Made by FontCatalog; a plain value, safe to copy and share.

#include <string>

namespace kelvara::platform::graphics {

struct FontFace {
  /// The name the caller asked for (an Apple PostScript name such as "PingFangSC-Semibold", or
  /// any installed face's PostScript name).
  std::string requestedName;
  /// PostScript name of the face that is drawn ("NotoSansCJKsc-Bold"). When the face is not
  /// installed this is the face it stands for, and fontconfig's substitute is drawn instead.
  std::string postScriptName;
  /// fontconfig family and weight that select the face ("Noto Sans CJK SC", 700).
  std::string family;
  int weight = 400;  ///< OpenType weight class, 100…1000
  bool italic = false;
  /// Baseline-to-baseline distance at line-height multiple 1, as a fraction of the font size;
  /// 0 means the face's own ascent + descent. Catalogue faces carry the pitch of the face their
  /// name stands for, so the callers' line budgets (n lines of m × size) keep their meaning.
  double lineHeightEm = 0;
  /// True when postScriptName is installed and is what the text layout really loads.
  bool installed = false;

  bool operator==(const FontFace&) const = default;
};

}  // namespace kelvara::platform::graphics
