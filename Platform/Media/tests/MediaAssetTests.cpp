/*
 * Checks the facts probeAsset reports about media files, the four-character codes for their
 * codecs, and the errors raised when a file cannot be read. Several tests run a table of cases in
 * a loop, over fixture files or over plain values. The last test writes damaged copies of one
 * fixture and sends each through probing, frame sampling and audio decoding in turn. There a
 * MediaError is an accepted ending, while any other exception leaves the loop and fails the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "tests/support/TestEnvironment.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace kelvara::platform;

TEST(MediaAsset, ProbesEachFixture) {
  struct Case {
    const char* name;
    // Null for files without a video track, which skips the video checks.
    const char* fourcc;
    int width, height;          // natural
    int displayW, displayH;     // after the display matrix
    // Compared only when positive, so -1 leaves the rate unchecked. The tolerance of 0.001 still
    // tells 30000/1001 (about 29.970) from 30.
    double fps;
    int videoTracks, audioTracks;
    bool isProtected;
  };
  const Case cases[] = {
      {"talking-head.mp4", "avc1", 1920, 1080, 1920, 1080, 30, 1, 1, false},
      {"rotated-phone.mp4", "avc1", 1920, 1080, 1080, 1920, 30, 1, 1, false},
      {"no-audio.mp4", "avc1", 640, 360, 640, 360, 25, 1, 0, false},
      {"two-audio-tracks.mp4", "avc1", 320, 240, 320, 240, 30, 1, 2, false},
      {"frame-counter-ntsc.mp4", "avc1", 320, 240, 320, 240, 30000.0 / 1001, 1, 0, false},
      {"codec-hevc-hvc1.mp4", "hvc1", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-hevc-hev1.mp4", "hev1", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-proxy.mov", "apco", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-lt.mov", "apcs", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-standard.mov", "apcn", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-hq.mov", "apch", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-4444.mov", "ap4h", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-prores-4444xq.mov", "ap4x", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-vp9.mp4", "vp09", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-av1.mp4", "av01", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-mpeg4.mp4", "mp4v", 320, 240, 320, 240, 30, 1, 0, false},
      {"codec-h264-cenc.mp4", "avc1", 320, 240, 320, 240, 30, 1, 0, true},
      {"codec-vp9-cenc.mp4", "vp09", 320, 240, 320, 240, 30, 1, 0, true},
      {"container-h264.mkv", "avc1", 320, 240, 320, 240, 30, 1, 1, false},
      {"container-h264.avi", "avc1", 320, 240, 320, 240, -1, 1, 1, false},
      {"container-hevc.mkv", "hvc1", 320, 240, 320, 240, 30, 1, 0, false},
      {"container-vp9.webm", "vp09", 320, 240, 320, 240, 30, 1, 0, false},
      {"container-prores-hq.mkv", "apch", 320, 240, 320, 240, 30, 1, 0, false},
      {"audio-only.m4a", nullptr, 0, 0, 0, 0, 0, 0, 1, false},
      {"cover-art.m4a", nullptr, 0, 0, 0, 0, 0, 0, 1, false},  // the picture is no track
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = kelvara::testing::fixturesDir() / c.name;
    if (!std::filesystem::exists(path)) {
      // Records the failure and goes on, so one missing fixture does not hide the results of the
      // others.
      ADD_FAILURE() << "fixture missing: " << path;
      continue;
    }
    const AssetInfo info = probeAsset(path);
    EXPECT_EQ(static_cast<int>(info.videoTracks.size()), c.videoTracks);
    EXPECT_EQ(static_cast<int>(info.audioTracks.size()), c.audioTracks);
    EXPECT_EQ(info.hasProtectedContent, c.isProtected);
    EXPECT_TRUE(std::isfinite(info.durationSeconds));
    // A wrong track count does not stop the iteration, so the empty check is what keeps front()
    // from being called on an empty vector.
    if (!c.fourcc || info.videoTracks.empty()) continue;
    const VideoTrackInfo& v = info.videoTracks.front();
    EXPECT_EQ(fourCharText(v.codecType), c.fourcc);
    EXPECT_TRUE(v.hasFormatDescription);
    EXPECT_EQ(v.naturalWidth, c.width);
    EXPECT_EQ(v.naturalHeight, c.height);
    EXPECT_DOUBLE_EQ(v.displayWidth(), c.displayW);
    EXPECT_DOUBLE_EQ(v.displayHeight(), c.displayH);
    if (c.fps > 0) {
      EXPECT_NEAR(v.nominalFrameRate, c.fps, 1e-3);
    }
  }
}

TEST(MediaAsset, PortraitTransformIsThePhoneMatrix) {
  KELVARA_REQUIRE_FIXTURE(path, "rotated-phone.mp4");
  // Read as x' = a·x + c·y and y' = b·x + d·y with y pointing down, the expected values are a
  // quarter turn clockwise: (1, 0) goes to (0, 1). With no video track, at(0) throws and the test
  // fails.
  const auto t = probeAsset(path).videoTracks.at(0).preferredTransform;
  EXPECT_EQ(t.a, 0);
  EXPECT_EQ(t.b, 1);
  EXPECT_EQ(t.c, -1);
  EXPECT_EQ(t.d, 0);
}

TEST(MediaAsset, AudioTrackFacts) {
  KELVARA_REQUIRE_FIXTURE(path, "two-audio-tracks.mp4");
  const auto info = probeAsset(path);
  // Must stop here on a mismatch: with an empty list the loop below would check nothing and pass.
  ASSERT_EQ(info.audioTracks.size(), 2u);
  for (const auto& a : info.audioTracks) {
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(fourCharText(a.codecType), "mp4a");
  }
  EXPECT_NEAR(info.durationSeconds, 4.0, 0.05);
}

TEST(MediaAsset, SampleEntryCodesFromCodecIds) {
  struct Case {
    AVCodecID id;
    int profile;
    // FFmpeg order, first character in the lowest byte: MKTAG('a', 'v', 'c', '1') is 0x31637661,
    // while fourCharCode("avc1") is 0x61766331. The two forms cannot be compared directly.
    std::uint32_t tag;
    bool mov;
    const char* expected;
  };
  // With mov false, H.264 gives avc1 whatever its tag says, ProRes is told apart by profile, and
  // MJPEG keeps its tag.
  const Case cases[] = {
      {AV_CODEC_ID_HEVC, FF_PROFILE_UNKNOWN, MKTAG('h', 'e', 'v', '1'), true, "hev1"},  // stored entry wins in MP4
      {AV_CODEC_ID_HEVC, FF_PROFILE_UNKNOWN, 0, false, "hvc1"},
      {AV_CODEC_ID_H264, FF_PROFILE_UNKNOWN, MKTAG('H', '2', '6', '4'), false, "avc1"},  // AVI's VfW tag
      {AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_XQ, 0, false, "ap4x"},
      {AV_CODEC_ID_PRORES, FF_PROFILE_PRORES_LT, 0, false, "apcs"},
      {AV_CODEC_ID_AV1, FF_PROFILE_UNKNOWN, 0, false, "av01"},
      {AV_CODEC_ID_MJPEG, FF_PROFILE_UNKNOWN, MKTAG('M', 'J', 'P', 'G'), false, "MJPG"},
  };
  for (const auto& c : cases) EXPECT_EQ(fourCharText(sampleEntryCode(c.id, c.profile, c.tag, c.mov)), c.expected);
  // A codec with neither a known code nor a tag gives 0, which the next check turns into empty
  // text.
  EXPECT_EQ(sampleEntryCode(AV_CODEC_ID_FFV1, FF_PROFILE_UNKNOWN, 0, false), 0u);
  EXPECT_EQ(fourCharText(0), "");
  EXPECT_EQ(fourCharCode("avc1"), 0x61766331u);
}

TEST(MediaAsset, UnreadableFilesFailToOpen) {
  for (const char* name : {"empty.mp4", "garbage.mp4", "truncated.mp4", "does-not-exist.mp4"}) {
    // Built by hand because one of the names must not exist. If another file went missing, the
    // description check below would catch it, since the kind is openFailed either way.
    const auto path = kelvara::testing::fixturesDir() / name;
    try {
      probeAsset(path);
      ADD_FAILURE() << name << " probed";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::openFailed) << name;
      // People read what to do; FFmpeg's account and the file's path stay in what().
      EXPECT_EQ(e.localizedDescription(),
                std::string(name) == "does-not-exist.mp4"
                    ? "The file can’t be found. Check that it is still where you chose it, then try again."
                    : "This file can’t be opened: it is empty, damaged or incomplete, or not a video or sound file. "
                      "Choose another file.")
          << name;
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// The person's text follows the kind, except that a full disk says so at whatever step it
// stopped the work.
TEST(MediaError, PeopleReadWhatToDo) {
  using Kind = MediaError::Kind;
  // Kind and averror choose the text together: decodeFailed reads as a full disk with EDQUOT but
  // as a damaged file with AVERROR_INVALIDDATA.
  const struct {
    Kind kind;
    int averror;
    std::string expected;
  } cases[] = {
      {Kind::encodeFailed, AVERROR(ENOSPC), diskFullDescription},
      {Kind::ioFailed, AVERROR(ENOSPC), diskFullDescription},
      {Kind::decodeFailed, AVERROR(EDQUOT), diskFullDescription},
      {Kind::noAudioTrack, 0, "This file has no sound track. Choose a file with sound."},
      {Kind::noVideoTrack, 0, "This file has no video track. Choose a video file."},
      {Kind::unsupported, AVERROR_DECODER_NOT_FOUND,
       "This file uses a format Kelvara cannot read. Convert it to H.264 video with AAC sound, then try again."},
      {Kind::decodeFailed, AVERROR_INVALIDDATA,
       "The file could not be read to the end: it may be damaged or incomplete. Try another copy of it."},
      {Kind::encodeFailed, AVERROR(EINVAL),
       "Kelvara could not write the new video or sound file. Check that the disk has free space, then try again."},
  };
  for (const auto& c : cases) {
    const MediaError e(c.kind, "av_write_frame", c.averror, "/home/someone/clip.mp4");
    EXPECT_EQ(e.localizedDescription(), c.expected) << e.what();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(e.what()).rfind("av_write_frame: /home/someone/clip.mp4", 0), 0u) << e.what();
    EXPECT_EQ(e.errorDomain(), "FFmpeg");
    EXPECT_EQ(e.errorCode(), c.averror);
  }
}

// A 1 KB MP4 (found by fuzzing) whose 48-byte 'trun' box claims 83,886,080 samples: the demuxer
// allocated 2 GB of index entries for it while opening. Such a request now fails at once, and
// the file with it.
TEST(MediaAsset, AHeaderClaimingGigabytesOfIndexFailsToOpen) {
  const auto path = kelvara::testing::sourceDir() / "fuzz/corpus/probe-asset/repro-trun-claims-2gb-of-entries.mp4";
  try {
    probeAsset(path);
    ADD_FAILURE() << "probed";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaError::Kind::openFailed) << e.what();
  }
  // The braces matter: FrameSampler(path) as a statement would declare a new variable named path
  // instead of opening the file.
  EXPECT_THROW(FrameSampler{path}, MediaError);
}

// Random damage anywhere in a file must end in data or a MediaError, never a crash (run
// under AddressSanitizer). Deterministic seeds keep failures reproducible.
TEST(MediaAsset, RandomlyDamagedFilesNeverCrashAnyReader) {
  KELVARA_REQUIRE_FIXTURE(source, "codec-h264.mp4");
  std::ifstream in(source, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), {});
  // Also keeps the remainders by bytes.size() below from dividing by zero.
  ASSERT_GT(original.size(), 1000u);
  const auto dir = kelvara::testing::makeTempDir("damaged");
  int opened = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // A fresh generator for each seed lets one damaged file be rebuilt from its number alone,
    // without running the seeds before it.
    std::mt19937 rng(seed);
    std::string bytes = original;
    const int hits = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < hits; ++i) {
      const std::size_t at = rng() % bytes.size();
      // 1 to 64 bytes, cut at the end of the file: a hit 10 bytes before the end overwrites at
      // most 10.
      const std::size_t len = std::min<std::size_t>(1 + rng() % 64, bytes.size() - at);
      for (std::size_t k = 0; k < len; ++k) bytes[at + k] = static_cast<char>(rng());
    }
    // Seeds 5, 10 and so on to 40 also lose their tail. This comes after the overwriting because
    // the new size can be 0.
    if (seed % 5 == 0) bytes.resize(rng() % bytes.size());
    const auto path = dir / ("damaged-" + std::to_string(seed) + ".mp4");
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the readers open the file.
    std::ofstream(path, std::ios::binary) << bytes;
    // Each reader has its own try block, so a file refused by one still reaches the next.
    try {
      probeAsset(path);
      ++opened;
    } catch (const MediaError&) {
    }
    try {
      FrameSampler sampler(path);
      for (int k = 0; k < 30; k += 4) (void)sampler.frameAt(MediaTime(k, 30), MediaTime(1, 600));
    } catch (const MediaError&) {
    }
    try {
      decodeAudio(path, {.format = {16000, 1, SampleFormat::s16}}, [](const AudioChunk&) {});
    } catch (const MediaError&) {
    }
  }
  // If every copy were refused at opening, the loop would have tested little beyond the refusal.
  EXPECT_GT(opened, 0);
}
