/*
 * Opens a media file through FFmpeg and turns its streams into plain value structs. probeAsset
 * walks the streams in file order, names each track's codec through sampleEntryCode, reads its
 * display matrix through preferredTransformOf and looks for protection in tags and stream side
 * data. Packets are read only when those signs are absent, because that costs I/O and moves the
 * read position. The display size is not stored but worked out on demand from the coded size and
 * the matrix.
 */
#include "Platform/Media/MediaAsset.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/DisplayMatrix.h"
#include "Platform/Media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/display.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// FFmpeg names this demuxer with a comma-separated list of aliases ("mov,mp4,m4a,…"), so a
// substring test recognises the whole family whatever the file's extension. A missing name counts
// as no match.
bool isSampleEntryContainer(const AVFormatContext* ctx) {
  return ctx->iformat && ctx->iformat->name && std::strstr(ctx->iformat->name, "mov") != nullptr;
}

double streamDuration(const AVStream* st) {
  // AV_NOPTS_VALUE is a sentinel, not a tick count, so it has to be caught before the
  // multiplication. Otherwise 90000 ticks at a time base of 1/30000 give 3 seconds.
  if (st->duration == AV_NOPTS_VALUE || st->duration < 0) return kNaN;
  return static_cast<double>(st->duration) * av_q2d(st->time_base);
}

AffineTransform preferredTransformOf(const AVStream* st) {
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The copy below needs nine 32-bit values, 36 bytes; absent or shorter side data is treated as
  // identity.
  if (!data || size < 9 * sizeof(std::int32_t)) return {};
  std::int32_t m[9];
  std::memcpy(m, data, sizeof m);
  const LinearTransform lin = displayTransform(st);  // identity when degenerate
  // An identity linear part returns the default transform, so a translation on its own is not
  // reported.
  if (lin.a == 1 && lin.b == 0 && lin.c == 0 && lin.d == 1) return {};
  // Entries 6 and 7 hold the translation in 16.16 fixed point: 70778880 / 65536 is 1080 pixels.
  return {lin.a, lin.b, lin.c, lin.d, m[6] / 65536.0, m[7] / 65536.0};
}

// MKTAG puts the first character in the lowest byte, the same layout as codec_tag, so the tags
// compare without a byte swap.
bool isProtectionTag(std::uint32_t leTag) {
  return leTag == MKTAG('e', 'n', 'c', 'v') || leTag == MKTAG('e', 'n', 'c', 'a') || leTag == MKTAG('d', 'r', 'm', 's') ||
         leTag == MKTAG('d', 'r', 'm', 'i');
}

bool streamHasEncryptionSideData(const AVStream* st) {
  std::size_t size = 0;
  return av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr ||
         av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INFO, &size) != nullptr;
}

// Encrypted samples carry per-packet encryption info; a few packets tell.
bool packetsAreEncrypted(InputFile& input) {
  PacketPtr pkt = makePacket();
  // The limit keeps the probe cheap on long files; encryption that first shows after the 48th
  // packet is not noticed.
  for (int i = 0; i < 48; ++i) {
    bool got = false;
    // Only MediaError is absorbed here, so a cancellation during the read still ends the probe.
    try {
      got = input.readPacket(pkt.get());
    } catch (const MediaError&) {
      return false;  // damaged data further in is the reader's business, not the probe's
    }
    if (!got) return false;
    std::size_t size = 0;
    const bool encrypted = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_ENCRYPTION_INFO, &size) != nullptr;
    // The side data belongs to the packet, so the answer is taken as a bool before the packet is
    // cleared for the next read.
    av_packet_unref(pkt.get());
    if (encrypted) return true;
  }
  return false;
}

}  // namespace

// A 1920x1080 picture turned by 90 degrees (a=0, b=1, c=-1, d=0) gives |-1080| = 1080 here and
// 1920 in displayHeight(). The absolute value is needed because rotations and flips make the terms
// negative.
double VideoTrackInfo::displayWidth() const {
  return std::fabs(preferredTransform.a * naturalWidth + preferredTransform.c * naturalHeight);
}

double VideoTrackInfo::displayHeight() const {
  return std::fabs(preferredTransform.b * naturalWidth + preferredTransform.d * naturalHeight);
}

FourCharCode sampleEntryCode(int avCodecId, int profile, std::uint32_t leTag, bool sampleEntryContainer) {
  // The stored tag wins so that variants such as hev1 and hvc1 stay distinct. The swap turns
  // FFmpeg's low-byte-first 0x31637661 into 0x61766331, 'avc1'.
  if (sampleEntryContainer && leTag != 0) return av_bswap32(leTag);
  switch (static_cast<AVCodecID>(avCodecId)) {
    case AV_CODEC_ID_H264: return fourCharCode("avc1");
    case AV_CODEC_ID_HEVC: return fourCharCode("hvc1");
    case AV_CODEC_ID_VP9: return fourCharCode("vp09");
    case AV_CODEC_ID_VP8: return fourCharCode("vp08");
    case AV_CODEC_ID_AV1: return fourCharCode("av01");
    case AV_CODEC_ID_MPEG4: return fourCharCode("mp4v");
    case AV_CODEC_ID_AAC: return fourCharCode("mp4a");
    case AV_CODEC_ID_PRORES:
      switch (profile) {
        case FF_PROFILE_PRORES_PROXY: return fourCharCode("apco");
        case FF_PROFILE_PRORES_LT: return fourCharCode("apcs");
        case FF_PROFILE_PRORES_STANDARD: return fourCharCode("apcn");
        case FF_PROFILE_PRORES_HQ: return fourCharCode("apch");
        case FF_PROFILE_PRORES_4444: return fourCharCode("ap4h");
        case FF_PROFILE_PRORES_XQ: return fourCharCode("ap4x");
        default: break;
      }
      break;
    default: break;
  }
  // Reached for codecs outside the table and for ProRes with an unlisted profile.
  return leTag != 0 ? av_bswap32(leTag) : 0;
}

AssetInfo probeAsset(const std::filesystem::path& path, std::stop_token stop) {
  InputFile input(path, std::move(stop));
  AVFormatContext* ctx = input.get();
  AssetInfo info;
  info.containerName = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
  info.durationSeconds = ctx->duration == AV_NOPTS_VALUE ? kNaN : static_cast<double>(ctx->duration) / AV_TIME_BASE;
  const bool sampleEntries = isSampleEntryContainer(ctx);

  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    // Runs ahead of the track test, so a protected stream that is neither video nor audio also
    // marks the asset.
    if (isProtectionTag(par->codec_tag) || streamHasEncryptionSideData(st)) info.hasProtectedContent = true;
    if (isVideoTrack(st)) {
      VideoTrackInfo v;
      v.streamIndex = static_cast<int>(i);
      v.codecType = sampleEntryCode(par->codec_id, par->profile, par->codec_tag, sampleEntries);
      v.codecName = avcodec_get_name(par->codec_id);
      // A stored tag is enough here, even when FFmpeg has no codec id for it.
      v.hasFormatDescription = par->codec_id != AV_CODEC_ID_NONE || par->codec_tag != 0;
      v.naturalWidth = par->width;
      v.naturalHeight = par->height;
      v.preferredTransform = preferredTransformOf(st);
      v.nominalFrameRate = av_q2d(nominalFrameRate(st));
      v.durationSeconds = streamDuration(st);
      info.videoTracks.push_back(std::move(v));
    } else if (isAudioTrack(st)) {
      AudioTrackInfo a;
      a.streamIndex = static_cast<int>(i);
      a.codecType = sampleEntryCode(par->codec_id, par->profile, par->codec_tag, sampleEntries);
      a.codecName = avcodec_get_name(par->codec_id);
      a.channels = par->ch_layout.nb_channels;
      a.sampleRate = par->sample_rate;
      a.durationSeconds = streamDuration(st);
      info.audioTracks.push_back(std::move(a));
    }
  }
  if (!info.hasProtectedContent) info.hasProtectedContent = packetsAreEncrypted(input);
  return info;
}

}  // namespace kelvara::platform
