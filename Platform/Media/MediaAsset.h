#pragma once
// Probing a media file: container, duration, tracks and the facts the importer records.
//
// Contract
// - probeAsset opens the file, reads its headers and (for the protection check) its first
//   packets, and closes it again; nothing is cached. Thread-safe: any number of probes may run
//   at once. Throws MediaError (openFailed for a missing, unreadable, empty or unrecognised
//   file) and kelvara::CancellationError when the stop token is triggered during I/O.
// - Video tracks are video streams that are not attached pictures (cover art is no track);
//   audio tracks are all audio streams; both in file order.
// - codecType is the big-endian four-character sample-entry code ('avc1' = 0x61766331). For
//   QuickTime/MP4 files it is the stored sample entry (so HEVC reads hvc1 or hev1 as written).
//   For containers without sample entries (Matroska, WebM, AVI, …) it is derived from the
//   codec: H.264 avc1, HEVC hvc1, VP9 vp09, VP8 vp08, AV1 av01, MPEG-4 Part 2 mp4v, ProRes by
//   profile (apco, apcs, apcn, apch, ap4h, ap4x), AAC mp4a; else the stored tag, else 0.
// - preferredTransform is the track's display matrix (identity when it has none), in the
//   QuickTime convention: x' = a·x + c·y + tx, y' = b·x + d·y + ty. The displayed size is
//   |a·w + c·h| x |b·w + d·h| (translation ignored).
// - Times are in seconds; an unknown duration is NaN.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Media/FourCharCode.h"

namespace kelvara::platform {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

struct VideoTrackInfo {
  int streamIndex = -1;            ///< FFmpeg stream index
  FourCharCode codecType = 0;      ///< see the contract above; 0 when unknown
  std::string codecName;           ///< FFmpeg's short codec name ("h264", "hevc", …)
  bool hasFormatDescription = false;  ///< the codec is identified (FFmpeg knows the codec id)
  int naturalWidth = 0;            ///< coded picture size in pixels
  int naturalHeight = 0;
  AffineTransform preferredTransform;
  double nominalFrameRate = 0;     ///< frames per second (average rate, else the base rate), 0 when unknown
  double durationSeconds = 0;      ///< NaN when unknown
  /// Displayed size: natural size through the transform, absolute values (not rounded).
  double displayWidth() const;
  double displayHeight() const;
};

struct AudioTrackInfo {
  int streamIndex = -1;
  FourCharCode codecType = 0;
  std::string codecName;
  int channels = 0;
  int sampleRate = 0;  ///< Hz
  double durationSeconds = 0;  ///< NaN when unknown
};

struct AssetInfo {
  std::string containerName;  ///< FFmpeg's demuxer name ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi", …)
  double durationSeconds = 0;  ///< NaN when the container gives no duration
  std::vector<VideoTrackInfo> videoTracks;
  std::vector<AudioTrackInfo> audioTracks;
  /// Encrypted media (Common Encryption 'encv'/'enca' with 'tenc'/'senc', encryption side data,
  /// or a FairPlay-style 'drms'/'drmi' sample entry).
  bool hasProtectedContent = false;
};

AssetInfo probeAsset(const std::filesystem::path& path, std::stop_token stop = {});

/// The big-endian sample-entry code of a stream given FFmpeg's codec id, profile and stored
/// tag; `sampleEntryContainer` is true for QuickTime/MP4 inputs. Exposed for tests.
FourCharCode sampleEntryCode(int avCodecId, int profile, std::uint32_t codecTagLittleEndian, bool sampleEntryContainer);

}  // namespace kelvara::platform
