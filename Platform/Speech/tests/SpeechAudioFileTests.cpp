/*
 * Tests reading and writing 16-bit PCM sound files on disk, in temporary folders apart from one
 * recorded clip. The small byte helpers assemble WAV and CAF files field by field, so the reader
 * is also checked on bytes that the writer did not produce, including damaged headers. Lengths and
 * positions are in frames, while the vectors hold interleaved samples, so a stereo vector has two
 * values for one frame. Refused input is told apart by the kind carried in SpeechAudioFileError,
 * which errorKindOpening extracts for the tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <vector>

#include "Platform/Speech/SpeechAudioFile.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Unprivileged.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;
using Kind = SpeechAudioFileError::Kind;

const fs::path kLibriVoxClip =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

// Binary mode and an explicit size keep zero bytes and line-feed values exactly as given. An
// existing file is truncated. The stream closes on return, so a reader opened afterwards sees all
// the bytes.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds the string from a list of two chars, so zero bytes count towards its length. le16(0x1234)
// gives 34 12, and le32 puts the low half first.
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }

// The mirror of le16: be16(0x1234) gives 12 34. The wider forms put the high half first, so be64
// is eight bytes, most significant first.
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string be32(std::uint32_t v) { return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v)); }
std::string be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }

// A CAF file of big-endian 16-bit PCM (format flags 0) holding the samples.
std::string bigEndianCafFile(double rate, std::uint32_t channels, const std::vector<std::int16_t>& samples) {
  // The "desc" size of 32 is the sum of its fields: 8 for the rate, then six 4-byte fields. The
  // "data" size is 4 more than the samples because the chunk starts with a 4-byte edit count. Keep
  // both in step with the fields when changing the layout.
  std::string data;
  for (std::int16_t s : samples) data += be16(static_cast<std::uint16_t>(s));
  return std::string("caff") + be16(1) + be16(0) +  //
         "desc" + be64(32) + be64(std::bit_cast<std::uint64_t>(rate)) + "lpcm" + be32(0) + be32(channels * 2) + be32(1) +
         be32(channels) + be32(16) +  //
         "data" + be64(data.size() + 4) + be32(0) + data;
}

// A minimal WAV file with the given format tag and sample size, holding `dataBytes` bytes of zeros.
std::string wavFile(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    std::uint32_t dataBytes, std::uint32_t declaredDataBytes) {
  // The derived fields follow from the arguments: 44100 Hz, 2 channels and 16 bits give 176400
  // bytes per second and 4 bytes per frame. Zero rates or channels pass through unchanged, which
  // the refusal cases rely on.
  std::string fmt = le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                    le16(static_cast<std::uint16_t>(channels * bits / 8)) + le16(bits);
  // The chunk sizes are those of the real contents except for "data", whose declared size is a
  // separate argument so that a header can claim more than the file holds.
  std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<std::uint32_t>(fmt.size())) + fmt +
                     "LIST" + le32(4) + "INFO" +  // an unrelated chunk before the data
                     "data" + le32(declaredDataBytes) + std::string(dataBytes, '\0');
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Returns the kind of the refusal. If the file opens after all, the test is marked as failed and
// writeFailed is returned, a kind that no caller here expects. Exceptions of another type are not
// caught and reach the test.
Kind errorKindOpening(const fs::path& path) {
  try {
    SpeechAudioFileReader reader(path);
  } catch (const SpeechAudioFileError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "opened " << path;
  return Kind::writeFailed;
}

TEST(SpeechAudioFile, CafRoundTripKeepsEverySampleAndFormat) {
  for (int channels : {1, 2}) {
    const fs::path path = testing::makeTempDir() / "round.caf";
    const SpeechAudioFormat format{22050, channels, SpeechSampleFormat::pcmInt16, true};
    // The writer gets interleaved samples, so two channels need 20014 values for 10007 frames.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(channels) * 10007);
    // The factor is odd, so the values do not repeat within 65536 steps after the cast to 16 bits.
    // A lost, doubled or swapped sample therefore shows up in the comparison. The sequence starts
    // at -32768, then -24849.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919 - 32768);
    {
      SpeechAudioFileWriter writer(path, format);
      // Odd-sized pieces: the data must come out exactly as written, in order.
      std::size_t offset = 0;
      // The pieces are in frames and must add up to the expected length: 1 + 4096 + 333 + 5577 =
      // 10007.
      for (std::size_t piece : {1u, 4096u, 333u, 5577u}) {
        const std::size_t n = piece * static_cast<std::size_t>(channels);
        writer.write(std::span<const std::int16_t>(samples.data() + offset, n));
        offset += n;
      }
      // The length counts frames, not samples, and is already right before finish().
      EXPECT_EQ(writer.length(), 10007);
      writer.finish();
    }
    // The finished file must be readable and writable by its owner and closed to everyone else.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    SpeechAudioFileReader reader(path);
    EXPECT_EQ(reader.processingFormat(), format);
    EXPECT_EQ(reader.length(), 10007);
    // The 64 spare samples leave room in the buffer after the last frame, so the closing read
    // returns 0 because the file has ended and not because the span is empty.
    std::vector<std::int16_t> back(samples.size() + 64);
    // Counts frames, so the loop multiplies it by the channel count to find the next free sample.
    // After two reads of 4096 frames, 1815 remain, and the third read must deliver just those.
    std::size_t got = 0;
    while (std::size_t n = reader.read(std::span(back).subspan(got * static_cast<std::size_t>(channels)), 4096)) got += n;
    EXPECT_EQ(got, 10007u);
    EXPECT_EQ(reader.framePosition(), 10007);
    back.resize(samples.size());
    EXPECT_EQ(back, samples) << channels << " channels";
  }
}

TEST(SpeechAudioFile, BigEndianCafReadsInHostByteOrder) {
  const fs::path path = testing::makeTempDir() / "big.caf";
  // Most values change when their bytes are swapped: 0x1234 would become 0x3412, and 0x00ff and
  // -256 would turn into each other. The eight samples make four stereo frames.
  const std::vector<std::int16_t> samples{0, 1, -1, 0x1234, -32768, 32767, 0x00ff, -256};
  writeBytes(path, bigEndianCafFile(8000, 2, samples));
  SpeechAudioFileReader reader(path);
  EXPECT_EQ(reader.processingFormat(), (SpeechAudioFormat{8000, 2, SpeechSampleFormat::pcmInt16, true}));
  ASSERT_EQ(reader.length(), 4);
  std::vector<std::int16_t> back(samples.size());
  ASSERT_EQ(reader.read(back, 4), 4u);
  EXPECT_EQ(back, samples);
}

TEST(SpeechAudioFile, UnfinishedCafReadsToTheEndOfItsData) {
  const fs::path path = testing::makeTempDir() / "open.caf";
  {
    SpeechAudioFileWriter writer(path, {16000, 1, SpeechSampleFormat::pcmInt16, true});
    std::vector<std::int16_t> samples(1600, 5);
    writer.write(samples);
  }  // destroyed without finish(): the data chunk keeps its "to the end" size
  SpeechAudioFileReader reader(path);
  EXPECT_EQ(reader.length(), 1600);
  // 1600 frames at 16000 Hz last 0.1 s.
  EXPECT_DOUBLE_EQ(reader.durationSeconds(), 0.1);
}

TEST(SpeechAudioFile, WriterNeverWritesThroughAnExistingNameOrLink) {
  const fs::path dir = testing::makeTempDir();
  const SpeechAudioFormat format{16000, 1, SpeechSampleFormat::pcmInt16, true};
  writeBytes(dir / "exists.caf", "keep");
  EXPECT_THROW(SpeechAudioFileWriter(dir / "exists.caf", format), SpeechAudioFileError);
  // Four bytes is the size of "keep", so the refused writer has neither truncated nor extended the
  // file.
  EXPECT_EQ(fs::file_size(dir / "exists.caf"), 4u);

  writeBytes(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / "link.caf");
  // The link's own name is taken, so the writer must refuse it and leave the target as it was.
  EXPECT_THROW(SpeechAudioFileWriter(dir / "link.caf", format), SpeechAudioFileError);
  EXPECT_EQ(fs::file_size(dir / "victim"), 4u);

  // Only the sample format differs from the accepted one. The refusal must leave no file behind at
  // the new path.
  EXPECT_THROW(SpeechAudioFileWriter(dir / "float.caf", {16000, 1, SpeechSampleFormat::pcmFloat32, true}),
               SpeechAudioFileError);
  EXPECT_FALSE(fs::exists(dir / "float.caf"));
}

TEST(SpeechAudioFile, ReadsRecordedWav) {
  if (!fs::exists(kLibriVoxClip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  SpeechAudioFileReader reader(kLibriVoxClip);
  EXPECT_EQ(reader.processingFormat(), (SpeechAudioFormat{16000, 1, SpeechSampleFormat::pcmInt16, true}));
  // Holds for a plain header of 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
  // the data chunk's header. Each mono frame takes 2 bytes.
  EXPECT_EQ(reader.length(), (fs::file_size(kLibriVoxClip) - 44) / 2);
  std::vector<std::int16_t> buf(4096);
  ASSERT_EQ(reader.read(buf, 4096), 4096u);
  // Adds absolute values, since positive and negative samples could cancel out in a plain sum.
  // Zero would mean that the reader returned silence.
  EXPECT_NE(std::accumulate(buf.begin(), buf.end(), 0L, [](long a, std::int16_t s) { return a + std::abs(s); }), 0);
}

TEST(SpeechAudioFile, WavHeaderCases) {
  const fs::path dir = testing::makeTempDir();
  struct Case {
    // Also becomes the file name, so it must not contain a slash.
    const char* name;
    std::string bytes;
    std::optional<std::int64_t> frames;  // none: refused as unsupported
  };
  // Frames come from the bytes present: 400 bytes of stereo make 400 / 4 = 100, and 100 bytes of
  // mono make 50 although 100000 are declared. The "header only" case stops at byte 30, 10 bytes
  // into the 16-byte format chunk.
  const Case cases[] = {
      {"pcm16 stereo", wavFile(1, 2, 44100, 16, 400, 400), 100},
      {"declared size larger than the file", wavFile(1, 1, 16000, 16, 100, 100000), 50},
      {"streamed (size 0xFFFFFFFF)", wavFile(1, 1, 16000, 16, 64, 0xFFFFFFFF), 32},
      {"8-bit", wavFile(1, 1, 16000, 8, 100, 100), std::nullopt},
      {"float", wavFile(3, 1, 16000, 32, 100, 100), std::nullopt},
      {"zero rate", wavFile(1, 1, 0, 16, 100, 100), std::nullopt},
      {"zero channels", wavFile(1, 0, 16000, 16, 100, 100), std::nullopt},
      {"header only", wavFile(1, 1, 16000, 16, 0, 0).substr(0, 30), std::nullopt},
      {"text", "this is not audio at all", std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / (std::string(c.name) + ".wav");
    writeBytes(path, c.bytes);
    if (c.frames) {
      SpeechAudioFileReader reader(path);
      EXPECT_EQ(reader.length(), *c.frames) << c.name;
    } else {
      EXPECT_EQ(errorKindOpening(path), Kind::unsupportedFormat) << c.name;
    }
  }
}

// CAF stores its rate as a double: only rates from 1 Hz to 1 MHz are audio. A rate of
// 1.8e-307 Hz (found by fuzzing) made the duration infinite.
TEST(SpeechAudioFile, CafRatesOutsideAudioAreRefused) {
  const fs::path dir = testing::makeTempDir();
  // Both ends of the range are accepted, and 0.5 and 1000001 lie just outside. NaN needs its own
  // case because every ordered comparison with it is false, so a check that only asks for "too
  // small" or "too large" would let it through.
  struct Case {
    double rate;
    bool ok;
  } cases[] = {{16000, true}, {1, true}, {1e6, true}, {0.5, false}, {1.8082e-307, false}, {0, false}, {-16000, false},
               {1e6 + 1, false}, {std::numeric_limits<double>::infinity(), false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  int i = 0;
  for (const auto& c : cases) {
    const fs::path path = dir / ("rate-" + std::to_string(i++) + ".caf");
    writeBytes(path, bigEndianCafFile(c.rate, 1, std::vector<std::int16_t>(16, 7)));
    if (c.ok) {
      SpeechAudioFileReader reader(path);
      EXPECT_EQ(reader.length(), 16) << c.rate;
      EXPECT_DOUBLE_EQ(reader.durationSeconds(), 16 / c.rate) << c.rate;
    } else {
      EXPECT_EQ(errorKindOpening(path), Kind::unsupportedFormat) << c.rate;
    }
  }
}

TEST(SpeechAudioFile, CafChunkSizesPastTheFileAreRefused) {
  const fs::path dir = testing::makeTempDir();
  const std::string audio = bigEndianCafFile(16000, 1, std::vector<std::int16_t>(16, 7));
  // The file header is 8 bytes: "caff", a 2-byte version and 2-byte flags. Cutting there lets the
  // extra chunk go in front of "desc".
  const std::string header = audio.substr(0, 8);
  const std::string chunks = audio.substr(8);
  // The chunk's contents start at byte 20, so adding either of the first two sizes goes past the
  // largest signed 64-bit value. The third, 2^40, does not overflow but still lies far beyond the
  // end of the file.
  for (const std::uint64_t size : {0x7FFFFFFFFFFFFFF0ull, 0x7FFFFFFFFFFFFFFFull, 1ull << 40}) {
    // A chunk before the description claiming more bytes than any file holds.
    const fs::path path = dir / ("free-" + std::to_string(size) + ".caf");
    writeBytes(path, header + "free" + be64(size) + chunks);
    EXPECT_EQ(errorKindOpening(path), Kind::unsupportedFormat) << size;
  }
}

TEST(SpeechAudioFile, MissingAndUnreadablePathsAreTold) {
  const fs::path dir = testing::makeTempDir();
  EXPECT_EQ(errorKindOpening(dir / "missing.wav"), Kind::notFound);
  // A folder exists, so it counts as unreadable and not as missing.
  EXPECT_EQ(errorKindOpening(dir), Kind::unreadable);
  // Root reads every file, so the unreadable case is checked as an ordinary user.
  const fs::path locked = testing::sharedTempDir() / "locked.wav";
  // The contents are a valid WAV, so the permissions are what the refusal is about. They are
  // removed after writing, since the file must be opened to fill it.
  writeBytes(locked, wavFile(1, 1, 16000, 16, 100, 100));
  fs::permissions(locked, fs::perms::none);
  KELVARA_AS_UNPRIVILEGED_USER([&] { EXPECT_EQ(errorKindOpening(locked), Kind::unreadable); });
}

// People read what to do; the path stays in what() for the log.
TEST(SpeechAudioFile, ErrorsReachPeopleAsAPlainSentence) {
  const struct {
    Kind kind;
    std::string text;
  } cases[] = {
      {Kind::notFound, "The sound file can’t be found. Check that it is still where you chose it, then try again."},
      {Kind::unreadable, "Kelvara cannot read this sound file. Check its permissions, then try again."},
      {Kind::unsupportedFormat,
       "This sound file is not 16-bit PCM WAV or CAF, so it cannot be transcribed. Convert it, then try again."},
      {Kind::writeFailed, "Kelvara could not write the sound file. Check that the disk has free space, then try again."},
  };
  // The sentence depends on the kind, while what() returns the given detail unchanged. The
  // detail's path must not appear in the sentence, which the exact comparison ensures.
  for (const auto& c : cases) {
    const SpeechAudioFileError e(c.kind, "open /home/someone/a.wav: No such file or directory");
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(e)), c.text);
    EXPECT_STREQ(e.what(), "open /home/someone/a.wav: No such file or directory");
  }
}

}  // namespace
}  // namespace kelvara::platform
