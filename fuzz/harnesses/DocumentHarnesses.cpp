// Stored documents: the JSON files in a video's artifact folder, the JSON columns of the
// database and file bookmarks. All of them are read back from disk, where another version of
// the application, a crash mid-write or a person may have left anything.

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/ClipEditsDocument.h"
#include "SharedModels/Clips/CropTrack.h"
#include "SharedModels/Database/JsonColumn.h"
#include "SharedModels/Library/FileBookmark.h"
#include "SharedModels/Library/SourceMediaIdentity.h"
#include "SharedModels/Library/VideoMetadata.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "fuzz/Harness.h"
#include "fuzz/harnesses/HarnessSupport.h"
#include "fuzz/harnesses/RoundTrip.h"

namespace kelvara::fuzz {
namespace {

using platform::Json;
using platform::JsonError;

// A column value that decodes must encode, and decode again to the same value.
template <class T>
void decodeColumn(const std::optional<std::string>& text) {
  // The caller passes the raw input as column text. No exception is caught here, so one that
  // escapes decode or encodeValue reaches the driver; text that yields no value simply ends the
  // check.
  constexpr std::string_view harness = "json-columns";
  const std::optional<T> value = JsonColumn::decode<T>(text);
  if (!value) return;
  const std::optional<std::string> encoded = JsonColumn::encodeValue(*value);
  if (!encoded) violated(harness, "a decoded column value does not encode: " + *text);
  const std::optional<T> again = JsonColumn::decode<T>(encoded);
  // Values are compared, not texts, because the input may be spaced differently from what
  // encodeValue writes: [ "a" ] and ["a"] are the same vector. Testing again first keeps the
  // dereference valid.
  if (!again || !(*again == *value)) violated(harness, "column value changed on an encode and decode: " + *encoded);
}

// One fixed id for every input, so the artifact folder made once in fuzzArtifactReads serves all
// later runs. The dereference relies on the literal being a well-formed id.
const VideoID& fuzzVideo() {
  static const VideoID id = *VideoID::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  return id;
}

// Fixed as well, so the caption and crop track names built for writing match those built for
// reading.
const ClipID& fuzzClip() {
  static const ClipID id = *ClipID::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
  return id;
}

// A versioned read fails only with artifactSchemaOutdated, whatever is wrong with the file.
template <class T>
void readVersioned(const ArtifactStore& store, std::string_view name, std::int64_t version) {
  try {
    (void)store.readVersioned<T>(name, fuzzVideo(), version);
  } catch (const PipelineError& e) {
    // Any other kind is rethrown, and exceptions of other types, JsonError included, are not
    // caught at all, so both surface as findings.
    if (e.kind() != PipelineError::Kind::artifactSchemaOutdated) throw;
  }
}

}  // namespace

int fuzzStoredDocuments(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view harness = "stored-documents";
  Json root;
  try {
    root = platform::json::parse(asText(data, size));
  } catch (const JsonError&) {
    return 0;
  }
  // The same root is offered to each type in turn. A type that refuses it does not stop the rest,
  // since readAndRoundTrip swallows the read error.
  readAndRoundTrip<ClipEditsDocument>(harness, root);
  // Decoded a second time because readAndRoundTrip does not hand its value back; a JsonError from
  // the decode or from editsByClip is accepted.
  try {
    (void)platform::json::as<ClipEditsDocument>(root).editsByClip();
  } catch (const JsonError&) {
  }
  readAndRoundTrip<CropTrack>(harness, root);
  readAndRoundTrip<RenderSettings>(harness, root);
  readAndRoundTrip<ClipCaptionArtifact>(harness, root);
  readAndRoundTrip<VideoMetadata>(harness, root);
  readAndRoundTrip<EvaluatePass::Output>(harness, root);
  return 0;
}

int fuzzJsonColumns(const std::uint8_t* data, std::size_t size) {
  // The optional is engaged even for a zero-length input, which therefore tests an empty string
  // and not an absent column.
  const std::optional<std::string> text{std::string(asText(data, size))};
  decodeColumn<std::vector<std::string>>(text);  // defects
  decodeColumn<std::vector<Tagline>>(text);      // taglines
  decodeColumn<ColdOpen>(text);                  // cold open
  decodeColumn<std::vector<ClipID>>(text);       // completed clip ids
  decodeColumn<SourceMediaIdentity>(text);       // source identity
  return 0;
}

int fuzzFileBookmark(const std::uint8_t* data, std::size_t size) {
  // Resolving only looks at file metadata, and never throws.
  (void)resolveFileBookmark(std::span<const std::uint8_t>(data, size));
  return 0;
}

int fuzzArtifactReads(const std::uint8_t* data, std::size_t size) {
  static const ArtifactStore store(scratchFolder() / "artifacts");
  // Runs once, after store is built, and must precede the first write: writeScratchFile creates
  // the file but not its parent folders. The path spelled out in the loop has to agree with
  // store.directory, or the reads would miss the input.
  static const bool folderMade = [] {
    std::filesystem::create_directories(store.directory(fuzzVideo()));
    return true;
  }();
  (void)folderMade;
  const std::string names[] = {ArtifactStore::FileName::clipEdits, ArtifactStore::FileName::renderSettings,
                               ArtifactStore::FileName::captions(fuzzClip()), ArtifactStore::FileName::pass4Evaluated,
                               ArtifactStore::FileName::cropTrack(fuzzClip())};
  // Every name receives the same bytes before the typed reads below, so each of those finds the
  // current input and not the previous one.
  for (const auto& name : names) {
    (void)writeScratchFile("artifacts/" + fuzzVideo().uuidString() + "/" + name, data, size);
    (void)store.schemaVersion(name, fuzzVideo());  // never throws
    try {
      (void)store.readJson(name, fuzzVideo());
    } catch (const JsonError&) {
    }
  }
  readVersioned<ClipEditsDocument>(store, ArtifactStore::FileName::clipEdits, ClipEditsDocument::currentSchemaVersion);
  readVersioned<RenderSettings>(store, ArtifactStore::FileName::renderSettings, RenderSettings::currentSchemaVersion);
  readVersioned<ClipCaptionArtifact>(store, ArtifactStore::FileName::captions(fuzzClip()), ClipCaptionArtifact::currentSchemaVersion);
  readVersioned<EvaluatePass::Output>(store, ArtifactStore::FileName::pass4Evaluated, EvaluatePass::Output::currentSchemaVersion);
  // The crop track is read without a version, so its accepted failure is JsonError and not the
  // PipelineError that readVersioned filters.
  try {
    (void)store.read<CropTrack>(ArtifactStore::FileName::cropTrack(fuzzClip()), fuzzVideo());
  } catch (const JsonError&) {
  }
  return 0;
}

}  // namespace kelvara::fuzz
