/*
 * Exercises ArtifactStore on real files, giving each test its own temporary base folder, store and
 * random video ID. Artifacts go in through the store's write, or are planted directly in the
 * video's folder when a test needs content the store would not produce. The results are then
 * checked through the store's reads, the folder listing, the captured log and the exceptions
 * thrown. Together the tests pin down replacement of existing files, schema version checks, name
 * validation, the rules for which files each deletion spares, symlinked folders and storage
 * totals. Several tests run their steps in sequence on one folder, so a later expectation depends
 * on what earlier calls left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace kelvara {
namespace {

using platform::Json;

// Small artifact type that satisfies VersionedArtifact. It stays an aggregate, so Doc{5, "v", 1}
// fills version, ID and score in declaration order, and fromJson depends on that same order.
struct Doc {
  static constexpr std::int64_t currentSchemaVersion = 5;
  std::int64_t schemaVersion = currentSchemaVersion;
  std::string videoId;
  double score = 0;
  Json toJson() const { return {{"schemaVersion", schemaVersion}, {"videoId", videoId}, {"score", score}}; }
  // A missing or wrongly typed key makes require throw, and extra keys are ignored because nothing
  // looks at them. A numeric videoId therefore surfaces as a JsonError in a plain read.
  static Doc fromJson(const Json& j) {
    return {platform::json::require<std::int64_t>(j, "schemaVersion"), platform::json::require<std::string>(j, "videoId"),
            platform::json::require<double>(j, "score")};
  }
};
static_assert(VersionedArtifact<Doc>);

class ArtifactStoreTest : public ::testing::Test {
 protected:
  // The last two levels do not exist yet, so each test starts without a base folder and the first
  // write or put has to create it. Keep this member above store, whose initializer reads it.
  fs::path base = kelvara::testing::makeTempDir("artifacts") / "nested" / "artifacts";
  ArtifactStore store{base};
  VideoID video = VideoID::random();

  fs::path dir() const { return store.directory(video); }
  // Bypasses the store, so a test can plant malformed JSON, leftover temporary files or names that
  // the store does not generate. An existing file of the same name is overwritten.
  void put(const std::string& name, const std::string& content = "x") {
    fs::create_directories(dir());
    std::ofstream(dir() / name) << content;
  }
  // Lists direct children, folders included, without descending. The iterator throws if the video
  // folder is missing, so call this while the folder exists.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir())) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(ArtifactStoreTest, DefaultBaseIsUnderApplicationSupport) {
  // Needs XDG_DATA_HOME to be set, because a path cannot be built from the null that getenv
  // returns for an unset variable.
  EXPECT_EQ(ArtifactStore().baseDirectory(), fs::path(std::getenv("XDG_DATA_HOME")) / "Kelvara" / "artifacts");
  EXPECT_EQ(store.directory(video), base / video.uuidString());
  // The ID is parsed from lower case but the file name carries it in upper case, so names do not
  // depend on how the ID was typed.
  EXPECT_EQ(ArtifactStore::FileName::cropTrack(ClipID(*Uuid::parse("0a0b0c0d-0000-4000-8000-00000000abcd"))),
            "crop_track_0A0B0C0D-0000-4000-8000-00000000ABCD.json");
}

TEST_F(ArtifactStoreTest, WriteCreatesFoldersSortsKeysAndReplacesAtomically) {
  platform::LogCapture log;
  store.write(Doc{5, video.uuidString(), 1.5}, "pass4_evaluated.json", video);
  const std::string text = platform::files::readFile(dir() / "pass4_evaluated.json");
  EXPECT_LT(text.find("\"schemaVersion\""), text.find("\"score\"")) << text;  // sorted, not declaration order
  EXPECT_NE(text.find('\n'), std::string::npos);                               // pretty-printed
  EXPECT_TRUE(log.contains("Wrote artifact pass4_evaluated.json for video " + video.uuidString() + " ("));

  // Plants the leftover of an interrupted write. The next write must succeed despite it and leave
  // no temporary file behind.
  put("pass4_evaluated.json.tmp", "stale half write");
  store.write(Doc{5, video.uuidString(), 2.5}, "pass4_evaluated.json", video);
  EXPECT_EQ(store.read<Doc>("pass4_evaluated.json", video).score, 2.5);
  EXPECT_FALSE(fs::exists(dir() / "pass4_evaluated.json.tmp"));
}

// JSON has no way to express NaN, so the second write throws. The first document must still read
// back as 1, and no temporary file may remain.
TEST_F(ArtifactStoreTest, NonFiniteValueFailsBeforeTouchingTheTarget) {
  store.write(Doc{5, "v", 1}, "a.json", video);
  EXPECT_THROW(store.write(Doc{5, "v", std::nan("")}, "a.json", video), platform::JsonError);
  EXPECT_EQ(store.read<Doc>("a.json", video).score, 1);
  EXPECT_FALSE(fs::exists(dir() / "a.json.tmp"));
}

TEST_F(ArtifactStoreTest, SchemaVersionProbe) {
  // The probe accepts a number with an integral value, so 3.0 gives 3, while 3.5 and the text "13"
  // give nothing. A top-level array, a truncated object and an empty file also give nullopt rather
  // than an exception.
  struct Case {
    const char* content;
    std::optional<std::int64_t> version;
  } cases[] = {
      {R"({"schemaVersion": 13, "x": 1})", 13},
      {R"({"schemaVersion": 3.0})", 3},
      {R"({"schemaVersion": 3.5})", std::nullopt},
      {R"({"schemaVersion": "13"})", std::nullopt},
      {R"({"version": 3})", std::nullopt},  // crop tracks name theirs differently
      {R"([{"schemaVersion": 1}])", std::nullopt},
      {R"({"schemaVersion": 1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    put("doc.json", c.content);
    EXPECT_EQ(store.schemaVersion("doc.json", video), c.version) << c.content;
  }
  EXPECT_EQ(store.schemaVersion("missing.json", video), std::nullopt);
}

// Every planted defect, whether a wrong version, a missing one or a body that fails to decode,
// ends in the same artifactSchemaOutdated error. Its text is the file name, so a caller handles
// one kind of failure instead of separate JSON errors.
TEST_F(ArtifactStoreTest, VersionedReadRefusesEverythingButTheExpectedDecodableVersion) {
  const char* bad[] = {
      R"({"schemaVersion": 4, "videoId": "v", "score": 1})",      // outdated
      R"({"schemaVersion": "5", "videoId": "v", "score": 1})",    // text version
      R"({"videoId": "v", "score": 1})",                           // unversioned
      R"({"schemaVersion": 5, "videoId": "v", "score": "high"})",  // matching version, undecodable
      "not json",
  };
  for (const char* content : bad) {
    put("pass4_evaluated.json", content);
    try {
      (void)store.readVersioned<Doc>("pass4_evaluated.json", video, 5);
      ADD_FAILURE() << "accepted " << content;
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), PipelineError::Kind::artifactSchemaOutdated);
      EXPECT_EQ(e.text(), "pass4_evaluated.json");
    }
  }
  EXPECT_THROW((void)store.readVersioned<Doc>("absent.json", video, 5), PipelineError);
  // The right version with an unknown extra key is still accepted, so additional fields alone do
  // not invalidate a file.
  put("pass4_evaluated.json", R"({"schemaVersion": 5, "videoId": "v", "score": 7, "extra": true})");
  EXPECT_EQ(store.readVersioned<Doc>("pass4_evaluated.json", video, 5).score, 7);
  // A plain read has no version check and passes decoding errors through unchanged.
  put("x.json", R"({"schemaVersion": 1, "videoId": 3, "score": 1})");
  EXPECT_THROW((void)store.read<Doc>("x.json", video), platform::JsonError);
}

TEST_F(ArtifactStoreTest, NamesThatAreNotSingleComponentsAreRefused) {
  // Covers a parent escape, a nested path, both dot entries and the empty name. Writing throws,
  // whereas exists simply answers false for the same names.
  for (const char* name : {"../escape.json", "a/b.json", "..", ".", ""}) {
    EXPECT_THROW(store.write(Doc{}, name, video), std::invalid_argument) << name;
    EXPECT_FALSE(store.exists(name, video));
  }
  // Joined to the video folder, "../escape.json" would land directly in the base folder, so that
  // is where a leak would show up.
  EXPECT_FALSE(fs::exists(base / "escape.json"));
}

TEST_F(ArtifactStoreTest, DeletionRules) {
  const std::string clip = ClipID::random().uuidString();
  // The names probe the edges of the rules: video_thumb.jpg contains "thumb" without starting with
  // it, and VIDEO_THUMB.jpg differs from the poster only in case. The test needs a case-sensitive
  // file system, since otherwise those two would be one file.
  const std::vector<std::string> all = {"video_thumb.jpg", "VIDEO_THUMB.jpg", ".hidden", "pass1_metadata.json",
                                        "render_" + clip + ".mp4", "thumb_" + clip + ".jpg", "render_settings.json",
                                        "render_settings.json.tmp", "vstill_" + clip + ".jpg", "captions_" + clip + ".json",
                                        "audio.m4a"};
  for (const auto& n : all) put(n);

  platform::LogCapture log;
  store.deleteRenderOutputs(video);
  // Four of the eleven files go: the clip's render and thumb, plus render_settings.json and its
  // temporary file. Stills, captions, audio and pass results stay.
  EXPECT_EQ(names(), (std::set<std::string>{"video_thumb.jpg", "VIDEO_THUMB.jpg", ".hidden", "pass1_metadata.json",
                                            "vstill_" + clip + ".jpg", "captions_" + clip + ".json", "audio.m4a"}));
  EXPECT_TRUE(log.contains("Deleted render outputs for video " + video.uuidString()));

  // A nested folder checks that clearing removes whole subtrees. Hidden files and the upper-case
  // poster name go too, leaving just the exact name video_thumb.jpg.
  fs::create_directories(dir() / "sub" / "deeper");
  store.clearAnalysis(video);
  EXPECT_EQ(names(), (std::set<std::string>{"video_thumb.jpg"}));
  EXPECT_TRUE(log.contains("Cleared analysis artifacts for video " + video.uuidString() + " (poster preserved)"));

  store.remove("video_thumb.jpg", video);
  store.remove("video_thumb.jpg", video);  // absent: nothing happens
  // Removing the last file leaves the folder in place, which is why names() can still list it. It
  // takes deleteAll to remove the folder itself.
  EXPECT_TRUE(names().empty());
  store.deleteAll(video);
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_TRUE(log.contains("Deleted all artifacts for video " + video.uuidString()));

  // Without a folder every rule succeeds silently.
  log.clear();
  store.deleteAll(video);
  store.clearAnalysis(video);
  store.deleteRenderOutputs(video);
  store.pruneCropTracks({}, video);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ArtifactStoreTest, PruneCropTracksKeepsWhatItCannotParse) {
  // The ID called lower is in the keep set, but its file is stored under a lower-case name that
  // differs from what cropTrack builds. It must survive, so a plain comparison of file names would
  // not be enough.
  const ClipID keep = ClipID::random(), drop = ClipID::random(), lower = ClipID::random();
  std::string lowerName = lower.uuidString();
  std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
  put(ArtifactStore::FileName::cropTrack(keep));
  put(ArtifactStore::FileName::cropTrack(drop));
  put("crop_track_" + lowerName + ".json");
  put(ArtifactStore::FileName::cropTrack(drop) + ".tmp");
  put("crop_track_garbage.json");
  put(ArtifactStore::FileName::captions(drop));
  store.pruneCropTracks({keep, lower}, video);
  // Only the well-formed crop track of the dropped clip disappears. Its temporary file, its
  // captions and the unparsable name are all left alone.
  EXPECT_EQ(names(), (std::set<std::string>{ArtifactStore::FileName::cropTrack(keep), "crop_track_" + lowerName + ".json",
                                            ArtifactStore::FileName::cropTrack(drop) + ".tmp", "crop_track_garbage.json",
                                            ArtifactStore::FileName::captions(drop)}));
}

TEST_F(ArtifactStoreTest, SymlinkedVideoFolderIsNeverWrittenThroughOrEmptied) {
  const fs::path elsewhere = kelvara::testing::makeTempDir("elsewhere");
  std::ofstream(elsewhere / "precious.json") << "{}";
  std::ofstream(elsewhere / "render_keep.mp4") << "x";
  fs::create_directories(base);
  fs::create_directory_symlink(elsewhere, dir());

  // std::filesystem::filesystem_error derives from std::system_error, so either type satisfies
  // these checks.
  EXPECT_THROW(store.write(Doc{}, "pass1_metadata.json", video), std::system_error);
  EXPECT_THROW(store.clearAnalysis(video), std::system_error);
  EXPECT_THROW(store.deleteRenderOutputs(video), std::system_error);
  EXPECT_THROW(store.pruneCropTracks({}, video), std::system_error);
  EXPECT_TRUE(fs::exists(elsewhere / "precious.json"));
  EXPECT_TRUE(fs::exists(elsewhere / "render_keep.mp4"));
  EXPECT_FALSE(fs::exists(elsewhere / "pass1_metadata.json"));

  store.deleteAll(video);  // removes the link only
  // exists follows links, and the target folder is still there, so false here means that the link
  // itself is gone.
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_TRUE(fs::exists(elsewhere / "precious.json"));
}

TEST_F(ArtifactStoreTest, StorageUsageListsOnlyUuidFolders) {
  EXPECT_TRUE(store.storageUsage().empty());  // no base folder yet
  put("audio.m4a", std::string(200000, 'a'));
  // Three decoys must be skipped: a folder whose name is no UUID, one with a dot before a valid
  // UUID, and a regular file named like a video folder.
  fs::create_directories(base / "not-a-uuid");
  fs::create_directories(base / ("." + VideoID::random().uuidString()));
  std::ofstream(base / VideoID::random().uuidString()) << "a file, not a folder";
  const VideoID second = VideoID::random();
  // An empty video folder still counts as an entry, which makes two together with the one holding
  // audio.m4a.
  fs::create_directories(store.directory(second));
  const auto usage = store.storageUsage();
  ASSERT_EQ(usage.size(), 2u);
  for (const auto& entry : usage) {
    if (entry.videoId == video) {
      // A lower bound rather than an exact size, so the test does not fix how bytes are counted.
      // The loop matches entries by ID and so does not rely on their order.
      EXPECT_GE(entry.bytes, 200000);
      EXPECT_EQ(entry.directory, dir());
    } else {
      EXPECT_EQ(entry.videoId, second);
    }
  }
}

}  // namespace
}  // namespace kelvara
