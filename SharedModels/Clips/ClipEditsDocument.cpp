/*
 * Reads and writes the edits document as one JSON object and turns its text keys into clip ids on
 * request.
 */
#include "SharedModels/Clips/ClipEditsDocument.h"

namespace kelvara {

namespace json = platform::json;

platform::Json ClipEditsDocument::toJson() const {
  return {{"schemaVersion", schemaVersion}, {"edits", json::from(edits)}};
}

ClipEditsDocument ClipEditsDocument::fromJson(const platform::Json& j) {
  json::requireObject(j, "ClipEditsDocument");
  return {json::require<std::int64_t>(j, "schemaVersion"), json::require<std::map<std::string, ClipEdit>>(j, "edits")};
}

std::map<ClipID, ClipEdit> ClipEditsDocument::editsByClip() const {
  std::map<ClipID, ClipEdit> out;
  for (const auto& [key, edit] : edits) {
    auto clip = ClipID::parse(key);
    if (!clip) continue;
    // The canonical key replaces an entry already stored for its clip, while another spelling only
    // fills a gap; among several other spellings the first in the map's key order stays.
    if (key == clip->uuidString()) {
      out.insert_or_assign(*clip, edit);
    } else {
      out.try_emplace(*clip, edit);
    }
  }
  return out;
}

}  // namespace kelvara
