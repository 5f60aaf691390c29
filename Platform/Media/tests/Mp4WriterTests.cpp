/*
 * Encodes short synthetic clips into fresh temporary folders, then reads them back to check the
 * container, the pictures, the sound and what is left on disk. Frames that must be told apart
 * carry their number as a bar code, drawn before encoding and decoded from the finished file, so a
 * lost, repeated or swapped frame shows up as a wrong number. A writer takes frames and optional
 * sound until finish() puts the file in place; the tests also end it in other ways and check that
 * the folder is as it was before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/Mp4Writer.h"
#include "Platform/Media/tests/MediaTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/media/MediaFileFacts.h"
#include "tests/support/TestEnvironment.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

using namespace kelvara::platform;
using kelvara::platform::testing::decodeFrameCounter;
using kelvara::platform::testing::meanChannel;
using kelvara::platform::testing::solidFrame;

namespace {

using kelvara::test::FileFacts;
using kelvara::test::readFileFacts;
using kelvara::test::topLevelBoxes;

// Directory iteration has no defined order, so the names are sorted before they are compared.
// Hidden names are listed too, which is how a leftover temporary file would be noticed.
std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// Draws n in binary the way frame-counter.mp4 shows it (ten columns across the width, white
// for a set bit), only in a band around the middle row, which is where decodeFrameCounter looks.
void drawCounter(VideoFrame& f, int n) {
  // The band is a sixteenth of the height but at least 16 rows: rows 900 to 1019 of a 1920-row
  // frame, rows 112 to 127 of a 240-row one.
  const int band = std::max(16, f.height / 16);
  const int y0 = f.height / 2 - band / 2;
  for (int y = y0; y < y0 + band; ++y) {
    for (int x = 0; x < f.width; ++x) {
      // The lowest bit is the leftmost column, so 5 (binary 101) lights columns 0 and 2. Ten
      // columns can show 0 to 1023. Clear bits are painted black, so one frame can be redrawn with
      // a new number without traces of the last.
      const int bit = x * 10 / f.width;
      const std::uint8_t v = (n >> bit) & 1 ? 255 : 0;
      std::uint8_t* p = f.pixel(x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
}

// Small pictures and a fast preset keep the tests quick. Everything else stays at its default,
// including 30 frames per second, on which the expected durations rest, and no audio track.
Mp4WriterSettings smallSettings() {
  Mp4WriterSettings s;
  s.width = 320;
  s.height = 240;
  s.x264Preset = "veryfast";
  return s;
}

}  // namespace

// A clip of 32.5 s at the render size: every frame arrives, at 30 fps exactly, in the
// format players and the platform expect of a rendered clip.
TEST(Mp4Writer, WritesTheClipFormat) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "clip.mp4";
  Mp4WriterSettings settings;  // 1080x1920 at 30 fps
  settings.x264Preset = "veryfast";  // the preset only trades encoding time for size
  settings.audio = AacWriterSettings{.sampleRate = 48000, .channels = 1, .bitRate = 128000};
  // 975 frames at 30 per second make the 32.5 s checked below, and the number still fits the
  // ten-column counter.
  constexpr int kFrames = 975;
  {
    Mp4Writer writer(dest, settings);
    VideoFrame frame = solidFrame(1080, 1920, 40, 60, 80);
    std::vector<float> audio(1600);  // one frame's worth at 48 kHz
    for (int n = 0; n < kFrames; ++n) {
      drawCounter(frame, n);
      writer.append(frame);
      // The phase comes from the sample's position in the whole clip, n·1600 + i, so the tone runs
      // on without a click from one buffer to the next.
      for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 440 * (n * 1600.0 + i) / 48000));
      writer.appendAudio(audio);
    }
    EXPECT_EQ(writer.framesAppended(), kFrames);
    writer.finish();
    // Checked only after finish(), because an encoder may hold frames back for lookahead and
    // reordering until it is flushed.
    EXPECT_EQ(writer.framesWritten(), kFrames);
  }
  const FileFacts facts = readFileFacts(dest);
  EXPECT_EQ(facts.streams, 2);
  EXPECT_EQ(facts.video.codec, "h264");
  EXPECT_EQ(facts.video.profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(facts.video.pixelFormat, "yuv420p");
  EXPECT_EQ(facts.video.width, 1080);
  EXPECT_EQ(facts.video.height, 1920);
  EXPECT_EQ(facts.video.frameRateNum, 30);
  EXPECT_EQ(facts.video.frameRateDen, 1);
  EXPECT_EQ(facts.video.packets, kFrames);
  EXPECT_DOUBLE_EQ(facts.video.startSeconds, 0.0);
  EXPECT_NEAR(facts.video.durationSeconds, 32.5, 1e-6);
  EXPECT_EQ(facts.video.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(facts.video.transfer, AVCOL_TRC_BT709);
  EXPECT_EQ(facts.video.matrix, AVCOL_SPC_BT709);
  EXPECT_EQ(facts.video.range, AVCOL_RANGE_MPEG);
  EXPECT_EQ(facts.audio.codec, "aac");
  EXPECT_EQ(facts.audio.profile, FF_PROFILE_AAC_LOW);
  EXPECT_EQ(facts.audio.sampleRate, 48000);
  EXPECT_EQ(facts.audio.channels, 1);
  EXPECT_NEAR(facts.audio.startSeconds, 0.0, 1e-9);
  // Looser than the picture's limit because AAC is coded in packets of 1024 samples, about 21 ms
  // at 48 kHz, and 1560000 samples do not fill a whole number of them.
  EXPECT_NEAR(facts.audio.durationSeconds, 32.5, 0.03);

  const auto boxes = topLevelBoxes(dest);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  // Without this check a missing mdat would give end(), and the order test below would pass.
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << "faststart: the index comes first";

  // Exact frames at exact times, through the sampler that reads sources.
  FrameSampler sampler(dest);
  // Frame n starts at 20n/600 s, so frame 60 is at 2 s. The picks cover both ends of the clip,
  // neighbours around a whole second, and some in between.
  for (int n : {0, 1, 59, 60, 61, 487, 900, 973, 974}) {
    auto f = sampler.frameAt(MediaTime(20 * n, 600), MediaTime(1, 600));
    ASSERT_TRUE(f) << n;
    EXPECT_EQ(decodeFrameCounter(*f), n);
  }
  EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"clip.mp4"});
}

TEST(Mp4Writer, VideoOnlyFilesHaveNoAudioTrack) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "silent.mp4";
  Mp4Writer writer(dest, smallSettings());
  const VideoFrame frame = solidFrame(320, 240, 10, 200, 30);
  for (int n = 0; n < 45; ++n) writer.append(frame);
  // The refusal must not spoil the writer: finish() still succeeds afterwards, and all 45 frames
  // are in the file.
  EXPECT_THROW(writer.appendAudio(std::vector<float>(100)), MediaError);  // no audio track to write
  writer.finish();
  const FileFacts facts = readFileFacts(dest);
  EXPECT_EQ(facts.streams, 1);
  EXPECT_FALSE(facts.audio.present);
  EXPECT_EQ(facts.video.packets, 45);
  EXPECT_NEAR(facts.video.durationSeconds, 1.5, 1e-6);
}

// Until finish() the file lives under a hidden temporary name beside the destination, and the
// destination does not exist; afterwards only the destination is there.
TEST(Mp4Writer, WritesUnderATemporaryNameAndRenamesWhenComplete) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "clip.mp4";
  Mp4Writer writer(dest, smallSettings());
  const auto temporary = writer.temporaryPath();
  // Sharing the destination's folder keeps the rename within one file system, so no copy is
  // needed.
  EXPECT_EQ(temporary.parent_path(), dir);
  const std::string name = temporary.filename().string();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What stands between the prefix and the suffix is left open.
  EXPECT_EQ(name.rfind(".clip.mp4.", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".partial")) << name;
  const VideoFrame frame = solidFrame(320, 240, 0, 0, 0);
  for (int n = 0; n < 90; ++n) writer.append(frame);
  EXPECT_TRUE(std::filesystem::exists(temporary));
  EXPECT_FALSE(std::filesystem::exists(dest));
  writer.finish();
  EXPECT_TRUE(writer.temporaryPath().empty());
  EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"clip.mp4"});
  EXPECT_GT(std::filesystem::file_size(dest), 0u);
  // A finished writer cannot be finished again; the second call throws, and does not quietly
  // succeed.
  EXPECT_THROW(writer.finish(), MediaError);
}

// Every way of not finishing leaves no file behind, and an existing destination keeps its
// content: a cancel, destruction, a bad frame, a finish without frames, and cancellation through
// the stop token or the calling task.
TEST(Mp4Writer, AnUnfinishedWriteLeavesNothingAndKeepsTheOldFile) {
  enum class Ending { cancel, destroy, wrongFrameSize, noFrames, stopToken, taskCancelled };
  for (const Ending ending : {Ending::cancel, Ending::destroy, Ending::wrongFrameSize, Ending::noFrames, Ending::stopToken,
                              Ending::taskCancelled}) {
    SCOPED_TRACE(static_cast<int>(ending));
    // Each ending gets its own folder, so a leftover file is blamed on the ending that caused it.
    const auto dir = kelvara::testing::makeTempDir("mp4");
    const auto dest = dir / "clip.mp4";
    { std::ofstream(dest) << "previous render"; }
    auto settings = smallSettings();
    settings.audio = AacWriterSettings{.sampleRate = 48000, .channels = 2};
    const VideoFrame frame = solidFrame(320, 240, 90, 90, 90);
    // 1600 samples for each of two interleaved channels, one frame's worth at 48 kHz.
    const std::vector<float> audio(3200);

    // Runs the endings that need only a writer on this thread. The writer is destroyed when the
    // lambda returns, so the folder is inspected after its destructor has run.
    auto run = [&](std::stop_token stop) {
      Mp4Writer writer(dest, settings, stop);
      const int frames = ending == Ending::noFrames ? 0 : 40;
      for (int n = 0; n < frames; ++n) {
        writer.append(frame);
        writer.appendAudio(audio);
      }
      switch (ending) {
        case Ending::cancel:
          writer.cancel();
          writer.cancel();  // idempotent
          EXPECT_THROW(writer.append(frame), MediaError);
          break;
        case Ending::destroy: break;
        // 322 is even, so the frame is refused for differing from the writer's 320 and not for an
        // odd size.
        case Ending::wrongFrameSize: EXPECT_THROW(writer.append(solidFrame(322, 240, 0, 0, 0)), MediaError); break;
        case Ending::noFrames: EXPECT_THROW(writer.finish(), MediaError); break;
        case Ending::stopToken:
        case Ending::taskCancelled: break;
      }
      // The other endings must have removed the file by now, before the destructor. Plain
      // destruction has not happened yet at this point, so only the folder listing below can judge
      // it.
      if (ending != Ending::destroy) {
        EXPECT_TRUE(writer.temporaryPath().empty());  // already removed
      }
    };

    if (ending == Ending::stopToken) {
      std::stop_source stop;
      Mp4Writer writer(dest, settings, stop.get_token());
      for (int n = 0; n < 20; ++n) writer.append(frame);
      // The request itself touches nothing in the writer; the next append() notices it, throws and
      // cleans up. From then on the writer counts as ended, so finish() reports a MediaError, not
      // a cancellation.
      stop.request_stop();
      EXPECT_THROW(writer.append(frame), kelvara::CancellationError);
      EXPECT_TRUE(writer.temporaryPath().empty());
      EXPECT_THROW(writer.finish(), MediaError);
    } else if (ending == Ending::taskCancelled) {
      std::atomic<bool> cancelled{false};
      Task<void> task([&] {
        // No stop token is passed here: the writer has to notice by itself that the task it runs
        // in was cancelled.
        Mp4Writer writer(dest, settings);
        for (int n = 0;; ++n) {
          if (n == 20) cancelled = true;
          writer.append(frame);  // ends with CancellationError once the task is cancelled
          // A writer that never notices the cancellation ends here, so the test fails on the
          // missing exception and does not hang.
          if (n > 100000) return;
        }
      });
      while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      task.cancel();
      EXPECT_THROW(task.value(), kelvara::CancellationError);
    } else {
      run({});
    }
    // Exactly one name may remain, which also rules out a stray temporary file; the content check
    // then shows that the old file was not touched.
    EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"clip.mp4"});
    std::ifstream in(dest);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "previous render");
  }
}

// A finished write replaces an existing destination.
TEST(Mp4Writer, AFinishedWriteReplacesTheDestination) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "clip.mp4";
  { std::ofstream(dest) << "previous render"; }
  Mp4Writer writer(dest, smallSettings());
  for (int n = 0; n < 10; ++n) writer.append(solidFrame(320, 240, 0, 0, 0));
  writer.finish();
  EXPECT_EQ(readFileFacts(dest).video.packets, 10);
  EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"clip.mp4"});
}

TEST(Mp4Writer, RefusesBadSettingsBeforeCreatingAnything) {
  struct Case {
    const char* what;
    void (*change)(Mp4WriterSettings&);
  };
  // Each case spoils one field of otherwise default settings. Sizes must be even because 4:2:0
  // chroma has half the width and half the height, and x264's quality scale for 8-bit video ends
  // at 51, so 52 is the first value past it.
  const Case cases[] = {
      {"odd width", [](Mp4WriterSettings& s) { s.width = 1081; }},
      {"odd height", [](Mp4WriterSettings& s) { s.height = 1919; }},
      {"zero size", [](Mp4WriterSettings& s) { s.width = 0; }},
      {"zero frame rate", [](Mp4WriterSettings& s) { s.framesPerSecond = 0; }},
      {"unknown preset", [](Mp4WriterSettings& s) { s.x264Preset = "warp"; }},
      {"crf out of range", [](Mp4WriterSettings& s) { s.crf = 52; }},
      {"no keyframes", [](Mp4WriterSettings& s) { s.keyframeInterval = 0; }},
      {"bad audio rate", [](Mp4WriterSettings& s) { s.audio = AacWriterSettings{.sampleRate = 0}; }},
      {"too many channels", [](Mp4WriterSettings& s) { s.audio = AacWriterSettings{.channels = 9}; }},
  };
  const auto dir = kelvara::testing::makeTempDir("mp4");
  for (const auto& c : cases) {
    Mp4WriterSettings s;
    c.change(s);
    // Caught by hand because the error's kind matters as well as its type. An accepted setting is
    // recorded as a failure and the remaining cases still run.
    try {
      Mp4Writer writer(dir / "clip.mp4", s);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::invalidArgument) << c.what << ": " << e.what();
    }
  }
  EXPECT_TRUE(entries(dir).empty());
  try {
    // The settings are fine here, so the missing folder alone must cause the error. It is reported
    // as an I/O failure, not as a bad argument, and the writer does not create the folder.
    Mp4Writer writer(dir / "missing" / "clip.mp4", {});
    ADD_FAILURE() << "a missing folder was accepted";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaError::Kind::ioFailed) << e.what();
  }
}

TEST(Mp4Writer, ThePresetComesFromTheEnvironmentWhenItNamesOne) {
  struct Case {
    const char* env;
    const char* preset;
  };
  // Unset, empty and unknown names all fall back to medium; text that merely begins like a preset
  // is not accepted. The settings are built anew in each round, so their default must follow the
  // environment at that moment and not a value remembered from the first use.
  for (const Case c : {Case{nullptr, "medium"}, Case{"veryfast", "veryfast"}, Case{"ultrafast", "ultrafast"},
                       Case{"", "medium"}, Case{"fastest; rm -rf", "medium"}}) {
    kelvara::testing::ScopedEnv env("KELVARA_X264_PRESET", c.env);
    EXPECT_EQ(defaultX264Preset(), c.preset) << (c.env ? c.env : "(unset)");
    EXPECT_EQ(Mp4WriterSettings{}.x264Preset, c.preset);
  }
  EXPECT_STREQ(kDefaultX264Preset, "medium");
}

// Whatever preset CI picks, the stream stays High profile.
TEST(Mp4Writer, EveryPresetGivesHighProfile) {
  // ultrafast turns off CABAC, B-frames and the 8×8 transform, and without those x264 would by
  // itself mark the stream with a lower profile.
  for (const char* preset : {"ultrafast", "medium"}) {
    const auto dir = kelvara::testing::makeTempDir("mp4");
    auto settings = smallSettings();
    settings.x264Preset = preset;
    Mp4Writer writer(dir / "clip.mp4", settings);
    for (int n = 0; n < 5; ++n) writer.append(solidFrame(320, 240, 0, 128, 255));
    writer.finish();
    EXPECT_EQ(readFileFacts(dir / "clip.mp4").video.profile, FF_PROFILE_H264_HIGH) << preset;
  }
}

// The picture is stored as BT.709 limited-range Y'CbCr (swscale's default would be BT.601),
// and decodes back to the colours it was given.
TEST(Mp4Writer, ColoursSurviveTheRoundTripAsBt709) {
  struct Colour {
    std::uint8_t r, g, b;
  };
  const Colour colours[] = {{128, 128, 128}, {200, 40, 60}, {30, 180, 70}, {40, 70, 210}, {235, 225, 40}, {16, 16, 16}};
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "colours.mp4";
  {
    Mp4Writer writer(dest, smallSettings());
    // Ten frames of each colour, so the sixth, which is the one compared later, is well away from
    // the neighbouring colours. solidFrame takes blue first.
    for (const auto& c : colours)
      for (int n = 0; n < 10; ++n) writer.append(solidFrame(320, 240, c.b, c.g, c.r));
    writer.finish();
  }
  // Decoded by libav without any conversion: the stored code values.
  AVFormatContext* ctx = nullptr;
  ASSERT_EQ(avformat_open_input(&ctx, dest.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
  // Stream 0 is the video, the only stream, as these settings have no audio.
  const AVCodec* codec = avcodec_find_decoder(ctx->streams[0]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, ctx->streams[0]->codecpar);
  ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::array<int, 3>> codes;  // Y, Cb, Cr at the centre of each frame
  auto take = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      // The centre of a 320 × 240 picture is row 120, column 160 in luma, and row 60, column 80 in
      // the half-size chroma planes. Rows are stepped by linesize, which may be larger than the
      // width because of padding.
      codes.push_back({frame->data[0][120 * frame->linesize[0] + 160], frame->data[1][60 * frame->linesize[1] + 80],
                       frame->data[2][60 * frame->linesize[2] + 80]});
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(ctx, pkt) >= 0) {
    avcodec_send_packet(dec, pkt);
    av_packet_unref(pkt);
    // Emptying the decoder after each packet keeps it ready to accept the next one.
    take();
  }
  // A null packet starts draining: the frames the decoder still holds for reordering come out, and
  // without them the count below would fall short.
  avcodec_send_packet(dec, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&ctx);
  // Six colours of ten frames give 60. The indexing below relies on it, so a wrong count stops the
  // test here.
  ASSERT_EQ(codes.size(), std::size(colours) * 10);

  FrameSampler sampler(dest);
  for (std::size_t i = 0; i < std::size(colours); ++i) {
    const Colour c = colours[i];
    // BT.709 in limited range: Y' = 16 + 219·(0.2126 R' + 0.7152 G' + 0.0722 B'), etc.
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // The divisors, 2·(1 − 0.0722) and 2·(1 − 0.2126), bring both differences into −0.5 to 0.5.
    // For (200, 40, 60), y is about 0.296, so the codes are near 81, 121 and 197. BT.601 weights
    // would put Y near 93, far outside the tolerance.
    const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
    const auto& got = codes[i * 10 + 5];
    EXPECT_NEAR(got[0], 16 + 219 * y, 1.5) << "Y of colour " << i;
    EXPECT_NEAR(got[1], 128 + 224 * cb, 1.5) << "Cb of colour " << i;
    EXPECT_NEAR(got[2], 128 + 224 * cr, 1.5) << "Cr of colour " << i;

    auto f = sampler.frameAt(MediaTime(static_cast<std::int64_t>(i * 10 + 5), 30), MediaTime(1, 600));
    ASSERT_TRUE(f);
    // Pixels are stored as blue, green, red, alpha, so red is channel 2. The wider tolerance
    // leaves room for 8-bit rounding on the way to Y'CbCr and back, on top of the coding loss.
    EXPECT_NEAR(meanChannel(*f, 2, 150, 110, 20, 20), c.r, 3) << "red of colour " << i;
    EXPECT_NEAR(meanChannel(*f, 1, 150, 110, 20, 20), c.g, 3) << "green of colour " << i;
    EXPECT_NEAR(meanChannel(*f, 0, 150, 110, 20, 20), c.b, 3) << "blue of colour " << i;
  }
}

// Sound and picture line up: a tone that starts with frame 30 starts at 1 s in the file (the
// encoder's priming is cut by the edit list), and the sound lasts as long as the picture.
TEST(Mp4Writer, AudioStartsWithTheFirstFrame) {
  for (const int channels : {1, 2}) {
    const auto dir = kelvara::testing::makeTempDir("mp4");
    const auto dest = dir / "sync.mp4";
    auto settings = smallSettings();
    settings.audio = AacWriterSettings{.sampleRate = 44100, .channels = channels, .bitRate = 160000};
    {
      Mp4Writer writer(dest, settings);
      const VideoFrame dark = solidFrame(320, 240, 0, 0, 0);
      // Channels are interleaved, so stereo needs twice as many floats for the same time.
      std::vector<float> audio(1470 * channels);  // 1/30 s at 44.1 kHz
      for (int n = 0; n < 60; ++n) {
        writer.append(dark);
        for (int i = 0; i < 1470; ++i) {
          const std::int64_t sample = n * 1470 + i;
          const float v = n >= 30 ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * sample / 44100.0)) : 0.0f;
          for (int c = 0; c < channels; ++c) audio[i * channels + c] = v;
        }
        writer.appendAudio(audio);
      }
      // Counts sample positions, not floats: 88200 for mono and for stereo alike.
      EXPECT_EQ(writer.audioFramesAppended(), 60 * 1470);
      writer.finish();
    }
    const FileFacts facts = readFileFacts(dest);
    EXPECT_EQ(facts.audio.channels, channels);
    EXPECT_EQ(facts.audio.sampleRate, 44100);

    // Read back as mono at the same rate, so one float is one sample position whatever the file's
    // channel count, and the same limits serve both rounds.
    AudioReader reader(dest, {.format = {44100, 1, SampleFormat::f32}});
    std::vector<float> sound;
    while (auto chunk = reader.read()) sound.insert(sound.end(), chunk->f32().begin(), chunk->f32().end());
    EXPECT_NEAR(static_cast<double>(sound.size()), 88200.0, 1024.0);
    // The tone peaks at 0.5 and passes 0.1 within two samples of its start, so the threshold skips
    // faint coding noise and hardly delays the measured onset.
    std::size_t onset = 0;
    while (onset < sound.size() && std::fabs(sound[onset]) < 0.1f) ++onset;
    // The tone begins at sample 30·1470 = 44100. Priming left in place would shift it by at least
    // one packet of 1024 samples, about 23 ms, far beyond the limit.
    EXPECT_NEAR(static_cast<double>(onset), 44100.0, 44.1 * 2) << "onset in ms: " << onset / 44.1;  // within 2 ms
  }
}

// A pipelined render: worker threads convert frames while the encoding thread appends them in
// order. The file holds every frame in its place.
TEST(Mp4Writer, FramesPreparedOnWorkersAreWrittenInOrder) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  const auto dest = dir / "pipelined.mp4";
  constexpr int kFrames = 120, kWorkers = 3;
  {
    Mp4Writer writer(dest, smallSettings());
    // One slot for each frame, empty until its worker has filled it. The mutex guards the slots,
    // and the condition variable tells the encoding thread that one has changed.
    std::vector<std::optional<Mp4Writer::PreparedFrame>> slots(kFrames);
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        VideoFrame frame = solidFrame(320, 240, 0, 0, 0);
        // Worker w takes frames w, w + 3, w + 6 and so on, so no two workers write the same slot.
        for (int n = w; n < kFrames; n += kWorkers) {
          drawCounter(frame, n);
          // Converted before the lock is taken, so workers run in parallel with each other and
          // with append() on the main thread.
          auto prepared = writer.prepare(frame);
          std::lock_guard lock(mutex);
          slots[n] = std::move(prepared);
          ready.notify_all();
        }
      });
    }
    for (int n = 0; n < kFrames; ++n) {
      std::unique_lock lock(mutex);
      // Waits for frame n itself, even when later ones are ready, which is what keeps the file in
      // order.
      ready.wait(lock, [&] { return slots[n].has_value(); });
      auto frame = std::move(*slots[n]);
      slots[n].reset();
      // Released before encoding, so workers can hand in their frames while append() runs.
      lock.unlock();
      writer.append(std::move(frame));
    }
    for (auto& t : workers) t.join();
    writer.finish();
  }
  // Every frame, as pictures are reused once appended: one handed out again too early would
  // show another frame's counter.
  FrameSampler sampler(dest);
  for (int n = 0; n < kFrames; ++n) {
    auto f = sampler.frameAt(MediaTime(n, 30), MediaTime(1, 600));
    ASSERT_TRUE(f);
    EXPECT_EQ(decodeFrameCounter(*f), n);
  }
  EXPECT_EQ(readFileFacts(dest).video.packets, kFrames);
}

// A picture the caller fills in (as the renderer does, straight in Y'CbCr) is encoded exactly as
// the same frame converted by prepare(): the two files are byte for byte the same.
TEST(Mp4Writer, PicturesFilledInByTheCallerAreEncodedAsGiven) {
  const auto dir = kelvara::testing::makeTempDir("mp4");
  constexpr int kFrames = 30;
  for (const bool filled : {false, true}) {
    Mp4Writer writer(dir / (filled ? "filled.mp4" : "prepared.mp4"), smallSettings());
    VideoFrame frame = solidFrame(320, 240, 30, 140, 200);
    for (int n = 0; n < kFrames; ++n) {
      drawCounter(frame, n);
      if (!filled) {
        writer.append(writer.prepare(frame));
        continue;
      }
      // The second round writes the converted pixels into the writer's own picture. Apart from the
      // path, the settings and the frames match the first round, so any difference between the
      // files comes from this route.
      auto picture = writer.blankFrame();
      storeBgra(frame, 0, 0, PixelBox{0, 0, 320, 240}, picture.picture());
      writer.append(std::move(picture));
      // Used after the move on purpose: the emptied object must report an error and not hand out a
      // picture that now belongs to the writer.
      EXPECT_THROW((void)picture.picture(), MediaError) << "an appended frame has no picture left";
    }
    writer.finish();
  }
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  // Whole files are compared, headers included, so both routes must give the same stream and the
  // same container.
  EXPECT_EQ(bytes(dir / "filled.mp4"), bytes(dir / "prepared.mp4"));
  FrameSampler sampler(dir / "filled.mp4");
  auto f = sampler.frameAt(MediaTime(17, 30), MediaTime(1, 600));
  ASSERT_TRUE(f);
  // Equal files could still be equally wrong, so one frame's number is read back too.
  EXPECT_EQ(decodeFrameCounter(*f), 17);
}
