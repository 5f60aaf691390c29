#pragma once
// The applied edits of all clips of one video: the content of "clip_edits.json" in the video's
// artifact folder. Read as a whole or not at all: one bad edit fails the document.
// "schemaVersion" is written as currentSchemaVersion and accepted at any value on read.
//
// The keys of `edits` are clip ids as upper-case UUID text when written by this application, but
// on read they are taken as they stand: they are untrusted text. Parse a key as a ClipID before
// using it for anything (never build a file name or query from the raw key).

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

struct ClipEditsDocument {
  static constexpr std::int64_t currentSchemaVersion = 1;

  std::int64_t schemaVersion = currentSchemaVersion;
  std::map<std::string, ClipEdit> edits;  ///< keyed by clip id text

  /// Stores `edit` under the clip's upper-case id text.
  void setEdit(const ClipID& clip, ClipEdit edit) { edits.insert_or_assign(clip.uuidString(), std::move(edit)); }

  /// The edits whose keys parse as clip ids; other keys are skipped. When two keys name the same
  /// clip in different letter case, the upper-case (canonical) one wins.
  std::map<ClipID, ClipEdit> editsByClip() const;

  /// Keys "schemaVersion" and "edits" (a JSON object). Throws JsonError when an edit's number
  /// is not finite.
  platform::Json toJson() const;
  /// Both keys required; "edits" must be an object whose every value reads as a ClipEdit.
  /// Throws JsonError naming the failing edit.
  static ClipEditsDocument fromJson(const platform::Json& json);
};

}  // namespace kelvara
