/*
 * Reads a media file's stream properties and packet counts with FFmpeg, without decoding, and
 * lists its top-level boxes by parsing the bytes directly. A file that can't be opened gives the
 * default facts, with opened still false.
 */
#include "tests/support/media/MediaFileFacts.h"

#include <cmath>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace kelvara::test {

FileFacts readFileFacts(const std::filesystem::path& path) {
  FileFacts facts;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return facts;
  facts.opened = true;
  // Reads ahead in the file to fill in properties the header lacks, so it comes before the stream
  // loop.
  avformat_find_stream_info(ctx, nullptr);
  facts.streams = static_cast<int>(ctx->nb_streams);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    StreamFacts& s = par->codec_type == AVMEDIA_TYPE_VIDEO ? facts.video : facts.audio;
    s.present = true;
    s.codec = avcodec_get_name(par->codec_id);
    s.profile = par->profile;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
      s.pixelFormat = name ? name : "";
    }
    s.width = par->width;
    s.height = par->height;
    s.frameRateNum = st->avg_frame_rate.num;
    s.frameRateDen = st->avg_frame_rate.den;
    s.primaries = par->color_primaries;
    s.transfer = par->color_trc;
    s.matrix = par->color_space;
    s.range = par->color_range;
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    // Times are counted in units of the stream's time base: a start of 1024 at 1/48000 is about
    // 0.021 s. NAN marks an unknown time, so it can't be mistaken for 0.
    s.startSeconds = st->start_time == AV_NOPTS_VALUE ? NAN : st->start_time * av_q2d(st->time_base);
    s.durationSeconds = st->duration == AV_NOPTS_VALUE ? NAN : st->duration * av_q2d(st->time_base);
  }
  AVPacket* pkt = av_packet_alloc();
  // A negative result means the end of the file or a read error, and both end the count. Each
  // packet must be unreferenced before pkt is reused.
  while (av_read_frame(ctx, pkt) >= 0) {
    const auto type = ctx->streams[pkt->stream_index]->codecpar->codec_type;
    (type == AVMEDIA_TYPE_VIDEO ? facts.video : facts.audio).packets++;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  facts.topLevelBoxes = topLevelBoxes(path);
  return facts;
}

// Each box starts with a 32-bit big-endian size, which includes the header, and a four-character
// type. The name is stored before the size is checked, so a final box of size 0 is still listed.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> boxes;
  while (in) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) break;
    std::uint64_t size = (std::uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    std::uint64_t headerSize = 8;
    // Size 1 means that the real size follows as 64 bits, making the header 16 bytes long.
    if (size == 1) {
      unsigned char large[8];
      if (!in.read(reinterpret_cast<char*>(large), 8)) break;
      size = 0;
      for (unsigned char b : large) size = (size << 8) | b;
      headerSize = 16;
    }
    if (size == 0 || size < headerSize) break;  // 0: the box runs to the end of the file
    // The header is already consumed, so a box of size 32 with an 8-byte header skips 24 bytes.
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
  }
  return boxes;
}

}  // namespace kelvara::test
