#pragma once
// A video's per-clip edits in their two layers: the live edit the editor's controls change
// (ten maps, one per ClipEdit field; no entry = no override) and the applied edits of
// "clip_edits.json". Plain values and pure functions; the view model owns one of each and
// notifies its observers. No Qt, no I/O.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara::clip_edits {

struct LiveEdits {
  std::map<ClipID, std::int64_t> taglineSelections;
  std::map<ClipID, std::string> taglineTextEdits;
  std::map<ClipID, bool> captionOverrides;
  std::map<ClipID, bool> taglineEnabledOverrides;
  std::map<ClipID, bool> introEnabledOverrides;
  std::map<ClipID, TaglineCardStylePreset> taglineStyleOverrides;
  std::map<ClipID, double> taglineFontScaleOverrides;
  std::map<ClipID, CaptionStylePreset> captionStyleOverrides;
  std::map<ClipID, double> captionFontScaleOverrides;
  std::map<ClipID, std::vector<std::string>> captionTextEdits;

  /// Drops every override of the clip.
  void reset(const ClipID& clip);
  /// The clip's overrides set from an applied edit: index and switches always, each optional
  /// only when present (an absent field leaves an override already there).
  void adopt(const ClipID& clip, const ClipEdit& edit);
};

/// What the editor and the render need of the clip (may be absent when it is not listed).
struct ClipContext {
  const Candidate* candidate = nullptr;
  const std::vector<TranscriptSegment>* cues = nullptr;  ///< the AI caption cues, when loaded
};

/// The edited tagline text, absent when there is none or it equals the chosen AI tagline
/// exactly (a selection outside the list keeps any text as an override).
std::optional<std::string> taglineTextOverride(const LiveEdits& live, const ClipID& clip, const ClipContext& context);
/// The edited caption lines, absent when there are none or they equal the loaded cue texts.
std::optional<std::vector<std::string>> captionTextOverrides(const LiveEdits& live, const ClipID& clip,
                                                             const ClipContext& context);
/// The live edit as one ClipEdit.
ClipEdit currentEdit(const LiveEdits& live, const ClipID& clip, const ClipContext& context);
/// The number of ClipEdit fields in which the two differ (0 to 10).
int changeCount(const ClipEdit& current, const ClipEdit& applied);

/// The caption lines the editor shows: the edits, else the cue texts, else none.
std::vector<std::string> captionLines(const LiveEdits& live, const ClipID& clip,
                                      const std::vector<TranscriptSegment>* cues);
/// The first line that is not "" (blanks count as text).
std::optional<std::string> firstCaptionLine(const std::vector<std::string>& lines);
/// The first non-blank token (trimmed) of the first cue with text; none once the clip has
/// caption edits.
std::optional<std::string> previewHighlightWord(bool hasCaptionEdits, const std::vector<TranscriptSegment>* cues);

/// "clip_edits.json" read member by member: a member that does not decode costs only itself.
struct LoadedDocument {
  std::map<ClipID, ClipEdit> edits;
  /// Members not loaded (a value that does not decode, or a key that is no clip id), by their
  /// key as it stands, with the reason; written back unchanged so no save loses them.
  std::map<std::string, platform::Json> keptMembers;
  std::vector<std::pair<std::string, std::string>> failures;  ///< (key, reason) of bad values
};
/// Throws platform::JsonError when the document itself is not an object with an integer
/// "schemaVersion" and an object "edits".
LoadedDocument decodeDocument(const platform::Json& json);
/// schemaVersion 1; the applied edits under upper-case ids, then the kept members whose keys
/// no applied edit now names (case-insensitively for clip ids).
platform::Json encodeDocument(const std::map<ClipID, ClipEdit>& edits,
                              const std::map<std::string, platform::Json>& keptMembers);

}  // namespace kelvara::clip_edits
