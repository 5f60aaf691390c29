#pragma once
// A scratch library holding one video whose clips were found and rendered: the source is the
// talking-head fixture (so vertical stills are made from real frames), every rendered clip has a
// real MP4 at its render path, and the rows carry taglines, scores, ranks, cold opens and
// defects the way the pipeline stores them. Tests and benchmarks only; one thread at a time.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "tests/support/ScratchLibrary.h"

namespace kelvara::testing {

struct SeededClip {
  ClipID id;
  double start = 0;
  double end = 0;
  std::int64_t rank = 0;
};

struct ClipsLibrary : ScratchLibrary {
  /// A video of `clips` rendered clips, starting 1.3 s apart, 2 to 4 s long, ranked from the
  /// last to the first (so best-first is not start order), scores cycling 5, 4, 3.
  /// `renderedWithPath` false: the rows have no render path (the screen never lists them).
  LibraryVideo addClipsVideo(int clips, std::vector<SeededClip>& seeded, bool renderedWithPath = true,
                             const std::filesystem::path& source = fixturesDir() / "talking-head.mp4") {
    LibraryVideo v = addVideo("Clips video " + std::to_string(seeded.size()));
    std::filesystem::copy_file(source, v.filePath, std::filesystem::copy_options::overwrite_existing);
    const double span = 15.0;
    for (int i = 0; i < clips; ++i) {
      SeededClip clip{ClipID::random(), std::fmod(i * 1.3, span), 0, clips - i};
      clip.end = clip.start + 2 + (i % 3);
      CandidateRecord r;
      r.id = clip.id.uuidString();
      r.videoId = v.id.uuidString();
      r.startSeconds = clip.start;
      r.endSeconds = clip.end;
      r.stage = "rendered";
      r.source = "llmEnhanced";
      r.qualityScore = 5 - (i % 3);
      r.rank = clip.rank;
      r.taglinesJson = platform::Json::array({platform::Json{{"text", "Tagline " + std::to_string(i + 1)}, {"integrityCheckPassed", true}},
                                              platform::Json{{"text", "Second take " + std::to_string(i + 1)}, {"integrityCheckPassed", true}}})
                           .dump();
      if (i % 4 == 1) {
        r.coldOpenJson = platform::Json{{"quoteText", "A hook"}, {"startSeconds", clip.start + 1}, {"endSeconds", clip.start + 4.2}}.dump();
      }
      if (i % 5 == 2) r.defectsJson = platform::Json::array({"opens_on_connector"}).dump();
      r.createdAt = r.updatedAt = "2025-03-01T14:05:09Z";
      if (renderedWithPath) {
        const auto path = artifacts->url(ArtifactStore::FileName::render(clip.id), v.id);
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(fixturesDir() / "codec-h264.mp4", path, std::filesystem::copy_options::overwrite_existing);
        r.renderPath = path.string();
      } else {
        r.stage = "evaluated";
      }
      database->write([&](platform::Database& db) { r.insert(db); });
      seeded.push_back(clip);
    }
    return v;
  }

  /// "pass3_candidates.json" with a shortfall report: fewer clips delivered than asked for.
  void addShortfall(const LibraryVideo& v, std::int64_t requested, std::int64_t returned, std::int64_t located) {
    DiscoverPass::Output output;
    output.videoId = v.id.uuidString();
    output.shortfall = DiscoverPass::ShortfallReport{requested, returned, located};
    artifacts->writeJson(output.toJson(), ArtifactStore::FileName::pass3Candidates, v.id);
  }
};

}  // namespace kelvara::testing
