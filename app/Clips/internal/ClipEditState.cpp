/*
 * Holds clip edits in two shapes and converts between them: LiveEdits has one map per field, where
 * a missing key means the default or no override, and ClipEdit is one clip's whole record. adopt()
 * spreads a record over the maps and currentEdit() gathers it again, dropping wordings that match
 * their source so that changeCount() does not see them as changes. The caption helpers choose
 * lines and a highlight word. decodeDocument() and encodeDocument() move records from and to JSON
 * and carry along members that could not be read.
 */
#include "app/Clips/internal/ClipEditState.h"

#include <cctype>
#include <exception>

#include "SharedModels/Clips/ClipEditsDocument.h"

namespace kelvara::clip_edits {
namespace {

template <class Map>
auto lookup(const Map& map, const ClipID& clip) -> std::optional<typename Map::mapped_type> {
  const auto it = map.find(clip);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The unsigned parameter matters: std::isspace() is undefined for negative values other than EOF,
// which a plain char of a UTF-8 text can hold.
bool isBlank(unsigned char c) { return std::isspace(c) != 0; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void LiveEdits::reset(const ClipID& clip) {
  taglineSelections.erase(clip);
  taglineTextEdits.erase(clip);
  captionOverrides.erase(clip);
  taglineEnabledOverrides.erase(clip);
  introEnabledOverrides.erase(clip);
  taglineStyleOverrides.erase(clip);
  taglineFontScaleOverrides.erase(clip);
  captionStyleOverrides.erase(clip);
  captionFontScaleOverrides.erase(clip);
  captionTextEdits.erase(clip);
}

// Absent optionals leave their maps alone, so an older style or wording of the clip survives
// unless reset() ran first.
void LiveEdits::adopt(const ClipID& clip, const ClipEdit& e) {
  taglineSelections[clip] = e.taglineIndex;
  if (e.taglineText) taglineTextEdits[clip] = *e.taglineText;
  captionOverrides[clip] = e.captionsEnabled;
  taglineEnabledOverrides[clip] = e.taglineEnabled;
  introEnabledOverrides[clip] = e.introEnabled;
  if (e.taglineStyle) taglineStyleOverrides[clip] = *e.taglineStyle;
  if (e.taglineFontScale) taglineFontScaleOverrides[clip] = *e.taglineFontScale;
  if (e.captionStyle) captionStyleOverrides[clip] = *e.captionStyle;
  if (e.captionFontScale) captionFontScaleOverrides[clip] = *e.captionFontScale;
  if (e.captionTextOverrides) captionTextEdits[clip] = *e.captionTextOverrides;
}

// Returns the typed wording only when it differs from the chosen variant. With selection 1 and a
// text equal to the second variant, the result is empty; an index outside the list, or no
// candidate, keeps the text because there is nothing to compare it with.
std::optional<std::string> taglineTextOverride(const LiveEdits& live, const ClipID& clip, const ClipContext& context) {
  const auto text = lookup(live.taglineTextEdits, clip);
  if (!text) return std::nullopt;
  const std::int64_t index = lookup(live.taglineSelections, clip).value_or(0);
  if (context.candidate && context.candidate->taglines) {
    const auto& taglines = *context.candidate->taglines;
    if (index >= 0 && index < static_cast<std::int64_t>(taglines.size()) &&
        taglines[static_cast<std::size_t>(index)].text == *text) {
      return std::nullopt;
    }
  }
  return text;
}

std::optional<std::vector<std::string>> captionTextOverrides(const LiveEdits& live, const ClipID& clip,
                                                             const ClipContext& context) {
  const auto it = live.captionTextEdits.find(clip);
  if (it == live.captionTextEdits.end()) return std::nullopt;
  if (context.cues) {
    const auto& cues = *context.cues;
    // Sizes are compared first so that the index stays in range for both lists; a different line
    // count alone makes it an edit, and two empty lists count as the same.
    bool same = cues.size() == it->second.size();
    for (std::size_t i = 0; same && i < cues.size(); ++i) same = cues[i].text == it->second[i];
    if (same) return std::nullopt;
  }
  return it->second;
}

ClipEdit currentEdit(const LiveEdits& live, const ClipID& clip, const ClipContext& context) {
  ClipEdit e;
  e.taglineIndex = lookup(live.taglineSelections, clip).value_or(0);
  e.taglineText = taglineTextOverride(live, clip, context);
  e.captionsEnabled = lookup(live.captionOverrides, clip).value_or(true);
  e.taglineEnabled = lookup(live.taglineEnabledOverrides, clip).value_or(true);
  e.introEnabled = lookup(live.introEnabledOverrides, clip).value_or(true);
  e.taglineStyle = lookup(live.taglineStyleOverrides, clip);
  e.taglineFontScale = lookup(live.taglineFontScaleOverrides, clip);
  e.captionStyle = lookup(live.captionStyleOverrides, clip);
  e.captionFontScale = lookup(live.captionFontScaleOverrides, clip);
  e.captionTextOverrides = captionTextOverrides(live, clip, context);
  return e;
}

// Counts fields, not single changes: five altered caption lines add one, and so does an override
// that is set on one side only.
int changeCount(const ClipEdit& a, const ClipEdit& b) {
  return int(a.taglineIndex != b.taglineIndex) + int(a.taglineText != b.taglineText) +
         int(a.captionsEnabled != b.captionsEnabled) + int(a.taglineEnabled != b.taglineEnabled) +
         int(a.introEnabled != b.introEnabled) + int(a.taglineStyle != b.taglineStyle) +
         int(a.taglineFontScale != b.taglineFontScale) + int(a.captionStyle != b.captionStyle) +
         int(a.captionFontScale != b.captionFontScale) + int(a.captionTextOverrides != b.captionTextOverrides);
}

std::vector<std::string> captionLines(const LiveEdits& live, const ClipID& clip,
                                      const std::vector<TranscriptSegment>* cues) {
  // Edited lines replace the cues as a whole and are not mixed with them line by line; an empty
  // edited list gives no lines.
  if (const auto it = live.captionTextEdits.find(clip); it != live.captionTextEdits.end()) return it->second;
  std::vector<std::string> lines;
  if (cues) {
    for (const auto& cue : *cues) lines.push_back(cue.text);
  }
  return lines;
}

std::optional<std::string> firstCaptionLine(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (!line.empty()) return line;
  }
  return std::nullopt;
}

// The first cue with text decides, the same one firstCaptionLine() would pick from unedited lines.
// If its tokens are all blank the result is empty, rather than a word from a later cue.
std::optional<std::string> previewHighlightWord(bool hasCaptionEdits, const std::vector<TranscriptSegment>* cues) {
  if (hasCaptionEdits || !cues) return std::nullopt;
  for (const auto& cue : *cues) {
    if (cue.text.empty()) continue;
    for (const auto& token : cue.tokens) {
      auto word = trimmed(token.text);
      if (!word.empty()) return word;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

LoadedDocument decodeDocument(const platform::Json& json) {
  if (!json.is_object()) throw platform::JsonError("clip edits: expected an object");
  const auto version = json.find("schemaVersion");
  if (version == json.end() || !version->is_number_integer()) {
    throw platform::JsonError("clip edits: \"schemaVersion\" must be an integer");
  }
  const auto edits = json.find("edits");
  if (edits == json.end() || !edits->is_object()) throw platform::JsonError("clip edits: \"edits\" must be an object");

  LoadedDocument loaded;
  ClipEditsDocument canonical;  // picks the canonical key when one clip is named twice
  for (const auto& [key, value] : edits->items()) {
    const auto clip = ClipID::parse(key);
    if (!clip) {
      // A key that is no clip id is kept as it stands and not listed as a failure, so
      // encodeDocument() can write it back.
      loaded.keptMembers.emplace(key, value);
      continue;
    }
    try {
      // fromJson() runs before the insertion, so a bad value adds nothing to canonical; it costs
      // only this member and loading goes on.
      canonical.edits.emplace(key, ClipEdit::fromJson(value));
    } catch (const std::exception& error) {
      loaded.keptMembers.emplace(key, value);
      loaded.failures.emplace_back(key, error.what());
    }
  }
  loaded.edits = canonical.editsByClip();
  return loaded;
}

platform::Json encodeDocument(const std::map<ClipID, ClipEdit>& edits,
                              const std::map<std::string, platform::Json>& keptMembers) {
  ClipEditsDocument document;
  for (const auto& [clip, edit] : edits) document.setEdit(clip, edit);
  platform::Json json = document.toJson();
  auto& members = json["edits"];
  for (const auto& [key, value] : keptMembers) {
    const auto clip = ClipID::parse(key);
    // Parsed ids are compared, not key texts, so a kept member also gives way when its key spells
    // the clip's id differently.
    if (clip && edits.contains(*clip)) continue;  // superseded by the clip's applied edit
    if (!members.contains(key)) members[key] = value;
  }
  return json;
}

}  // namespace kelvara::clip_edits
