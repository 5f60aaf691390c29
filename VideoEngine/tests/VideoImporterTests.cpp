/*
 * Covers the import path from file to ImportedVideo and the errors it can end in. An import
 * validates the codec, then extracts the metadata, and logs its progress along the way; the tests
 * read that log to see how far a file got. The validator and the extractor are also called alone,
 * because the same file can give a different error type there than through the importer. The
 * closing tests fix how each engine error reads to a person, how it reads in a log, and which one
 * counts as a cancellation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <variant>

#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "SharedModels/Library/FileBookmark.h"
#include "Platform/Concurrency/Concurrency.h"
#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/CodecValidator.h"
#include "VideoEngine/FaceDetectionError.h"
#include "VideoEngine/MetadataExtractionError.h"
#include "VideoEngine/MetadataExtractor.h"
#include "VideoEngine/UnsupportedCodecError.h"
#include "VideoEngine/VideoImportError.h"
#include "VideoEngine/VideoImporter.h"
#include "VideoEngine/tests/VideoEngineTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Unprivileged.h"

using namespace kelvara;
using platform::fourCharCode;
using kelvara::testing::folderNames;
using kelvara::testing::videoEngineMessages;

namespace {

// Taken before and after an import to show that the source was left alone; a rewrite of the same
// length would still move the modification time.
struct FileState {
  std::uintmax_t size;
  std::filesystem::file_time_type mtime;
  bool operator==(const FileState&) const = default;
};
// Both calls throw if the file is missing, so this is for files known to exist.
FileState stateOf(const std::filesystem::path& p) { return {std::filesystem::file_size(p), std::filesystem::last_write_time(p)}; }

}  // namespace

// One row per codec and container: what validation and import make of it.
TEST(CodecValidation, TableOfFixtures) {
  using Kind = UnsupportedCodecError::Kind;
  // The type held in expected picks the branch in the loop: a string means the import must
  // succeed, a Kind means it must be refused.
  struct Case {
    const char* name;
    std::variant<const char*, Kind> expected;  // codec name on success, else the refusal
    // The text the error carries in codec(); it is set only in the unknownCodec rows.
    const char* unknownText = "";
    // The last message a refusal must log. Left empty, it means the refusal adds no message of its
    // own, as with a missing video track.
    const char* log = "";
  };
  // The sample entry decides, not the codec family: HEVC marked hvc1 imports while HEVC marked
  // hev1 is refused as unknown. Two ProRes variants that import have no friendly name, so their
  // code, apco or apcs, serves as the codec name.
  const Case cases[] = {
      {"codec-h264.mp4", "H.264"},
      {"codec-hevc-hvc1.mp4", "HEVC"},
      {"codec-hevc-hev1.mp4", Kind::unknownCodec, "hev1", "Unknown codec: hev1"},
      {"codec-prores-proxy.mov", "apco"},
      {"codec-prores-lt.mov", "apcs"},
      {"codec-prores-standard.mov", "ProRes 422"},
      {"codec-prores-hq.mov", "ProRes 422 HQ"},
      {"codec-prores-4444.mov", "ProRes 4444"},
      {"codec-prores-4444xq.mov", Kind::unknownCodec, "ap4x", "Unknown codec: ap4x"},
      {"codec-vp9.mp4", Kind::vp9Unsupported, "", "VP9 codec not supported"},
      {"codec-av1.mp4", Kind::av1Unsupported, "", "AV1 codec not supported"},
      {"codec-mpeg4.mp4", Kind::unknownCodec, "mp4v", "Unknown codec: mp4v"},
      {"codec-h264-cenc.mp4", Kind::drmProtected, "", "DRM-protected content detected"},
      {"codec-vp9-cenc.mp4", Kind::drmProtected, "", "DRM-protected content detected"},  // protection first
      {"container-h264.mkv", "H.264"},
      {"container-h264.avi", "H.264"},
      {"container-hevc.mkv", "HEVC"},
      {"container-prores-hq.mkv", "ProRes 422 HQ"},
      {"container-vp9.webm", Kind::vp9Unsupported, "", "VP9 codec not supported"},
      {"audio-only.m4a", Kind::noVideoTrack},
      {"cover-art.m4a", Kind::noVideoTrack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = kelvara::testing::fixturesDir() / c.name;
    // A missing fixture fails the test but lets the remaining rows run.
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "fixture missing: " << path;
      continue;
    }
    // Created anew for each row, so that the count and the last message below belong to this file
    // alone.
    platform::LogCapture capture;
    if (const auto* name = std::get_if<const char*>(&c.expected)) {
      // The validator is also run alone, so a failure shows whether validation or a later step of
      // the import refused the file.
      EXPECT_NO_THROW(CodecValidator().validate(path));
      const ImportedVideo video = VideoImporter().importVideo(path);
      EXPECT_EQ(video.metadata.codecName, *name);
      // The identity stores the readable name, such as H.264, and not the four-character code.
      EXPECT_EQ(video.sourceIdentity.videoTrackFormat, std::optional<std::string>(*name));
      continue;
    }
    const Kind kind = std::get<Kind>(c.expected);
    try {
      VideoImporter().importVideo(path);
      ADD_FAILURE() << "imported";
    } catch (const UnsupportedCodecError& e) {
      EXPECT_EQ(e.kind(), kind) << e.what();
      EXPECT_EQ(e.codec(), c.unknownText);
    }
    const auto logged = videoEngineMessages(capture);
    // Looks at the first character, so it is true for any non-empty text.
    if (*c.log) {
      EXPECT_EQ(logged.back(), c.log);
    } else {
      EXPECT_EQ(logged.size(), 1u);  // only "Starting import for: …"
    }
  }
}

// Naming and acceptance are separate: hev1 and ap4x have names here although validation refuses
// both. Codes with bytes that are not printable ASCII become "unknown", while a printable code
// without a name, such as apcs, comes back as it is.
TEST(CodecValidation, NamesAndFourCharacterTexts) {
  EXPECT_EQ(MetadataExtractor::codecName(fourCharCode("hev1")), "HEVC");
  EXPECT_EQ(MetadataExtractor::codecName(fourCharCode("ap4x")), "ProRes 4444 XQ");
  EXPECT_EQ(MetadataExtractor::codecName(fourCharCode("apcs")), "apcs");
  EXPECT_EQ(MetadataExtractor::codecName(0x00000001), "unknown");
  EXPECT_EQ(MetadataExtractor::codecName(0xA9737777), "unknown");
  EXPECT_EQ(CodecValidator::fourCCText(fourCharCode("vp09")), "vp09");
  EXPECT_EQ(CodecValidator::fourCCText(0), "????");
  // The first character goes into the highest byte: a, v, 0, 1 are 0x61, 0x76, 0x30, 0x31.
  EXPECT_EQ(CodecValidator::fourCharCode("av01"), 0x61763031u);
  // Seven matches the seven "codec-" rows that import in the table above; a newly accepted subtype
  // needs this count and a row there changed together.
  EXPECT_EQ(CodecValidator::supportedSubtypes().size(), 7u);
  EXPECT_FALSE(CodecValidator::supportedSubtypes().count(fourCharCode("hev1")));
}

TEST(VideoImporter, ImportsTheTalkingHeadWithItsFactsAndIdentity) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  // Taken before the first import and compared near the end, after everything that reads the file.
  const auto before = stateOf(path);
  platform::LogCapture capture;
  const ImportedVideo video = VideoImporter().importVideo(path);

  EXPECT_EQ(video.url, path);
  EXPECT_NEAR(video.metadata.duration, 17.13, 0.1);
  EXPECT_EQ(video.metadata.resolution, (VideoResolution{1920, 1080}));
  EXPECT_EQ(video.metadata.frameRate, 30.0);
  EXPECT_EQ(video.metadata.codecName, "H.264");
  EXPECT_EQ(video.metadata.audioTrackCount, 1);

  const SourceMediaIdentity& id = video.sourceIdentity;
  EXPECT_EQ(id.originalPathDisplayName, "talking-head.mp4");
  EXPECT_EQ(id.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  EXPECT_EQ(id.durationSeconds, video.metadata.duration);
  EXPECT_EQ(id.videoTrackFormat, std::optional<std::string>("H.264"));
  // Fatal, because the date is dereferenced below.
  ASSERT_TRUE(id.modificationDate);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The expected time is read independently through stat, nanoseconds included. A double holding
  // today's seconds since 1970 resolves about 2.4e-7 s, so a tolerance much below 1e-6 could fail
  // on rounding alone.
  EXPECT_NEAR(id.modificationDate->timeIntervalSince1970(), st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9, 1e-6);

  // The bookmark must lead back to the file by its absolute path, even if the import was given a
  // relative one.
  auto resolved = resolveFileBookmark(video.bookmarkData);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, std::filesystem::absolute(path));
  EXPECT_FALSE(resolved->isStale);

  const auto logged = videoEngineMessages(capture);
  // Fatal, because the four messages are indexed below. Their order is that of the steps: start,
  // codec check, metadata, completion. The codec message gives the raw code avc1, the metadata
  // message the readable name.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], "Starting import for: talking-head.mp4");
  EXPECT_EQ(logged[1], "Codec validated: avc1");
  EXPECT_EQ(logged[2], "Metadata extracted: 1920x1080 30.0fps codec=H.264 audio=1 tracks");
  // The id differs on every import, so the expected line is built from the returned video. A
  // 36-character UUID and the short fields fit well within 200 characters; snprintf would cut a
  // longer line and the comparison would fail.
  char expected[200];
  std::snprintf(expected, sizeof expected, "Import complete: id=%s duration=%.1fs resolution=1920x1080",
                video.id.uuidString().c_str(), video.metadata.duration);
  EXPECT_EQ(logged[3], expected);

  EXPECT_EQ(stateOf(path), before);  // the source is never modified
  // The id belongs to the import and not to the file: importing the same source twice gives two
  // ids.
  EXPECT_NE(VideoImporter().importVideo(path).id, video.id);
}

TEST(VideoImporter, DisplayedSizeTracksAndRates) {
  struct Case {
    const char* name;
    VideoResolution resolution;
    double fps;
    std::int64_t audioTracks;
  };
  // The resolution is the size as shown, so the rotated phone video is taller than wide. Rates are
  // compared exactly: 30 and 25 are exact in any floating type, but 30000/1001 is rounded to float
  // first because the reported rate has float precision, and the plain double would differ in the
  // later digits.
  const Case cases[] = {
      {"rotated-phone.mp4", {1080, 1920}, 30, 1},
      {"no-audio.mp4", {640, 360}, 25, 0},
      {"two-audio-tracks.mp4", {320, 240}, 30, 2},
      {"frame-counter-ntsc.mp4", {320, 240}, static_cast<float>(30000.0 / 1001), 0},
  };
  for (const auto& c : cases) {
    KELVARA_REQUIRE_FIXTURE(path, c.name);
    const auto video = VideoImporter().importVideo(path);
    EXPECT_EQ(video.metadata.resolution, c.resolution) << c.name;
    EXPECT_EQ(video.metadata.frameRate, c.fps) << c.name;
    EXPECT_EQ(video.metadata.audioTrackCount, c.audioTracks) << c.name;
  }
}

TEST(VideoImporter, MissingAndUnreadableFiles) {
  const auto dir = kelvara::testing::makeTempDir("import");
  platform::LogCapture capture;
  try {
    VideoImporter().importVideo(dir / "nope.mp4");
    ADD_FAILURE();
  } catch (const VideoImportError& e) {
    EXPECT_EQ(e.kind(), VideoImportError::Kind::fileNotFound);
    // The error carries the full path it was given, unlike the start message in the log, which
    // shows only the file name.
    EXPECT_EQ(e.path(), (dir / "nope.mp4").string());
  }
  // A missing file is refused before the start message is written, so the log stays empty.
  EXPECT_TRUE(videoEngineMessages(capture).empty());

  // Root reads every file, so the unreadable case is checked as an ordinary user.
  const auto locked = kelvara::testing::sharedTempDir("import") / "locked.mp4";
  // The temporary stream closes at the end of this statement, so the byte is on file before the
  // permissions are taken away.
  std::ofstream(locked) << "x";
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  KELVARA_AS_UNPRIVILEGED_USER([&] {
    try {
      // The content is no valid media, so an import that got past the permission check would not
      // end in VideoImportError.
      VideoImporter().importVideo(locked);
      ADD_FAILURE() << "the import read a file without read permission";
    } catch (const VideoImportError& e) {
      EXPECT_EQ(e.kind(), VideoImportError::Kind::fileNotAccessible);
      EXPECT_EQ(e.path(), locked.string());
    }
  });
}

// Files that are not media at all fail in validation with the media layer's own error, and
// nothing is written anywhere.
TEST(VideoImporter, DamagedFilesFailCleanly) {
  for (const char* name : {"empty.mp4", "garbage.mp4", "truncated.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    const auto before = stateOf(path);
    // Compared again after the calls, to catch a temporary or side file left next to the source.
    const auto filesBefore = folderNames(path.parent_path());
    EXPECT_THROW(VideoImporter().importVideo(path), platform::MediaError) << name;
    // Called alone, the extractor wraps the failure in its own error type. The importer never gets
    // that far with these files, since validation comes first and lets the media error through.
    EXPECT_THROW(MetadataExtractor().extract(path), MetadataExtractionError) << name;
    EXPECT_EQ(stateOf(path), before);
    EXPECT_EQ(folderNames(path.parent_path()), filesBefore);
  }
  // Intact headers over damaged media data: the import reads only the headers.
  for (const char* name : {"truncated-faststart.mp4", "corrupt-middle.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    EXPECT_EQ(VideoImporter().importVideo(path).metadata.resolution, (VideoResolution{1920, 1080})) << name;
  }
  const auto dir = kelvara::testing::makeTempDir("import");
  // A folder exists and can be read, so it passes the checks for missing and unreadable files and
  // fails only when opened as media.
  EXPECT_THROW(VideoImporter().importVideo(dir), platform::MediaError);
}

TEST(MetadataExtractor, ExtractionErrors) {
  KELVARA_REQUIRE_FIXTURE(audio, "audio-only.m4a");
  try {
    MetadataExtractor().extract(audio);
    ADD_FAILURE();
  } catch (const MetadataExtractionError& e) {
    // Through the importer the same file gives UnsupportedCodecError::noVideoTrack instead,
    // because the validator sees it first.
    EXPECT_EQ(e.kind(), MetadataExtractionError::Kind::noVideoTrack);
  }
  KELVARA_REQUIRE_FIXTURE(garbage, "garbage.mp4");
  try {
    MetadataExtractor().extract(garbage);
    ADD_FAILURE();
  } catch (const MetadataExtractionError& e) {
    EXPECT_EQ(e.kind(), MetadataExtractionError::Kind::assetLoadFailed);
    // rfind with position 0 can match only at the start, so this is a prefix test: the text must
    // name the property that failed to load, and whatever follows is left open.
    EXPECT_EQ(e.text().rfind("duration: ", 0), 0u) << e.text();
  }
}

// Two errors are equal when both the case and its payload match; a case without a payload equals
// any other instance of itself.
TEST(VideoEngineErrors, ValuesCompareByCaseAndPayload) {
  EXPECT_STREQ(UnsupportedCodecError::unknownCodec("hev1").what(), "UnsupportedCodecError.unknownCodec(\"hev1\")");
  EXPECT_EQ(UnsupportedCodecError::drmProtected(), UnsupportedCodecError::drmProtected());
  EXPECT_FALSE(UnsupportedCodecError::unknownCodec("a") == UnsupportedCodecError::unknownCodec("b"));
}

// Whatever path an engine error takes to a person, it arrives as a sentence saying what happened
// and what to do: never the case name and payload meant for logs (a file path among them),
// which stay in what(); the log's domain and code name the case.
TEST(VideoEngineErrors, ReachPeopleAsAPlainSentence) {
  // Put into several payloads on purpose, so that a message which passed its payload on would show
  // this path.
  const std::string path = "/home/someone/private/interview.mp4";
  const std::string damaged = "The video’s sound could not be read: the file may be damaged. Try another copy of it.";
  const std::string noVideo = "This file has no video track, so there is nothing to make clips from. Choose a video file.";
  // Holding the errors as exception pointers lets one table mix all the error types. The codes
  // start again at 0 for each type, so a case inserted ahead of others shifts their codes and the
  // rows here.
  const struct {
    std::exception_ptr error;
    std::string expected;
    std::string debug;   ///< what()
    std::string domain;  ///< errorDomain(), with the case's position as the code
    long code;
  } cases[] = {
      {std::make_exception_ptr(VideoImportError::fileNotFound(path)),
       "The video file can’t be found. Check that it is still where you chose it, then try again.",
       "VideoImportError.fileNotFound(path: \"" + path + "\")", "VideoEngine.VideoImportError", 0},
      {std::make_exception_ptr(VideoImportError::fileNotAccessible(path)),
       "Kelvara is not allowed to read this video file. Check its permissions, then try again.",
       "VideoImportError.fileNotAccessible(path: \"" + path + "\")", "VideoEngine.VideoImportError", 1},
      {std::make_exception_ptr(VideoImportError::bookmarkCreationFailed()),
       "Kelvara could not keep a reference to this video file. Try adding it again.",
       "VideoImportError.bookmarkCreationFailed", "VideoEngine.VideoImportError", 2},
      {std::make_exception_ptr(UnsupportedCodecError::unknownCodec("hev1")),
       "Kelvara cannot read video in this format (hev1). Convert it to H.264, then add it again.",
       "UnsupportedCodecError.unknownCodec(\"hev1\")", "VideoEngine.UnsupportedCodecError", 0},
      {std::make_exception_ptr(UnsupportedCodecError::unknownCodec("")),
       "Kelvara cannot read video in this format. Convert it to H.264, then add it again.",
       "UnsupportedCodecError.unknownCodec(\"\")", "VideoEngine.UnsupportedCodecError", 0},
      {std::make_exception_ptr(UnsupportedCodecError::vp9Unsupported()),
       "Kelvara cannot read VP9 video. Convert it to H.264, then add it again.", "UnsupportedCodecError.vp9Unsupported",
       "VideoEngine.UnsupportedCodecError", 1},
      {std::make_exception_ptr(UnsupportedCodecError::av1Unsupported()),
       "Kelvara cannot read AV1 video. Convert it to H.264, then add it again.", "UnsupportedCodecError.av1Unsupported",
       "VideoEngine.UnsupportedCodecError", 2},
      {std::make_exception_ptr(UnsupportedCodecError::drmProtected()),
       "This video is copy-protected, so Kelvara cannot read it. Choose an unprotected copy.",
       "UnsupportedCodecError.drmProtected", "VideoEngine.UnsupportedCodecError", 3},
      {std::make_exception_ptr(UnsupportedCodecError::noVideoTrack()), noVideo, "UnsupportedCodecError.noVideoTrack",
       "VideoEngine.UnsupportedCodecError", 4},
      {std::make_exception_ptr(MetadataExtractionError::assetLoadFailed("duration: " + path)),
       "This video can’t be read: it may be damaged or incomplete. Try another copy of it.",
       "MetadataExtractionError.assetLoadFailed(\"duration: " + path + "\")", "VideoEngine.MetadataExtractionError", 0},
      {std::make_exception_ptr(MetadataExtractionError::noVideoTrack()), noVideo, "MetadataExtractionError.noVideoTrack",
       "VideoEngine.MetadataExtractionError", 1},
      {std::make_exception_ptr(MetadataExtractionError::missingFormatDescription()),
       "This video’s picture format can’t be read: the file may be damaged. Try another copy of it.",
       "MetadataExtractionError.missingFormatDescription", "VideoEngine.MetadataExtractionError", 2},
      {std::make_exception_ptr(AudioExtractionError::readerInitFailed("Reader failed to start: " + path)), damaged,
       "AudioExtractionError.readerInitFailed(\"Reader failed to start: " + path + "\")",
       "VideoEngine.AudioExtractionError", 0},
      {std::make_exception_ptr(AudioExtractionError::writerInitFailed("Writer failed to start: unknown")),
       "Kelvara could not write the video’s sound to its data folder. Check that the disk has free space, then try "
       "again.",
       "AudioExtractionError.writerInitFailed(\"Writer failed to start: unknown\")", "VideoEngine.AudioExtractionError", 1},
      {std::make_exception_ptr(AudioExtractionError::extractionFailed("Reader failed: x")), damaged,
       "AudioExtractionError.extractionFailed(\"Reader failed: x\")", "VideoEngine.AudioExtractionError", 2},
      {std::make_exception_ptr(AudioExtractionError::noAudioTrack()),
       "This video has no sound track, so there is nothing to transcribe.", "AudioExtractionError.noAudioTrack",
       "VideoEngine.AudioExtractionError", 3},
      {std::make_exception_ptr(AudioExtractionError::cancelled()), "The operation was cancelled.",
       "AudioExtractionError.cancelled", "VideoEngine.AudioExtractionError", 4},
      {std::make_exception_ptr(FaceDetectionError::requestFailed("detector gave up on " + path)),
       "Kelvara could not look for faces in this video’s frames. Try processing it again.",
       "FaceDetectionError.requestFailed(\"detector gave up on " + path + "\")", "VideoEngine.FaceDetectionError", 0},
  };
  for (const auto& c : cases) {
    const std::string text = platform::localizedDescription(c.error);
    EXPECT_EQ(text, c.expected);
    // Equality already covers this for the present rows; the search also stops a path from being
    // written into an expected sentence later. It means no sentence here may contain a slash.
    EXPECT_EQ(text.find("/"), std::string::npos) << text;
    EXPECT_EQ(text.find("couldn’t be completed"), std::string::npos) << text;
    try {
      // Rethrowing is the way to reach the object behind the pointer. An error that is not a
      // LocalizedError escapes this catch and fails the test.
      std::rethrow_exception(c.error);
    } catch (const LocalizedError& e) {
      // One side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(e.what(), c.debug);
      EXPECT_EQ(e.errorDomain(), c.domain) << c.debug;
      EXPECT_EQ(e.errorCode(), c.code) << c.debug;
    }
  }
}

// The extractor's own cancelled case is a cancellation to every caller that stops on one.
TEST(VideoEngineErrors, AnExtractionCancelledIsACancellation) {
  EXPECT_TRUE(platform::isCancellation(std::make_exception_ptr(AudioExtractionError::cancelled())));
  EXPECT_FALSE(platform::isCancellation(std::make_exception_ptr(AudioExtractionError::noAudioTrack())));
  // The return type is spelled out because a lambda that only throws would otherwise be deduced to
  // return void.
  EXPECT_THROW(platform::translatingCancellation([]() -> int { throw AudioExtractionError::cancelled(); }),
               CancellationError);
  // Only the cancelled case is translated; other cases of the same type pass through as they are,
  // so a real failure is not mistaken for a stop.
  EXPECT_THROW(platform::translatingCancellation([]() -> int { throw AudioExtractionError::noAudioTrack(); }),
               AudioExtractionError);
}
