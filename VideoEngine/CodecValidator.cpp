/*
 * Probes a media file and judges the codec of its first video track, returning quietly if it is in
 * a fixed set and throwing an UnsupportedCodecError otherwise. The checks run in a fixed order,
 * and the first that fails decides which error the caller gets. Both the log lines and the
 * unknown-codec error take their codec text from one helper.
 */
#include "VideoEngine/CodecValidator.h"

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaAsset.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/UnsupportedCodecError.h"

namespace kelvara {

const std::unordered_set<platform::FourCharCode>& CodecValidator::supportedSubtypes() {
  // Built once on first use, with initialisation that is thread-safe in C++, so concurrent
  // validations can share the returned reference.
  static const std::unordered_set<platform::FourCharCode> set = {
      platform::fourCharCode("avc1"), platform::fourCharCode("hvc1"), platform::fourCharCode("ap4h"),
      platform::fourCharCode("apcn"), platform::fourCharCode("apch"), platform::fourCharCode("apcs"),
      platform::fourCharCode("apco"),
  };
  return set;
}

std::string CodecValidator::fourCCText(platform::FourCharCode subtype) {
  const std::string text = platform::fourCharText(subtype);
  return text.empty() ? "????" : text;
}

void CodecValidator::validate(const std::filesystem::path& url) const {
  static const platform::FourCharCode vp09 = fourCharCode("vp09");
  static const platform::FourCharCode av01 = fourCharCode("av01");
  const auto& log = KelvaraLog::videoEngine();

  const platform::AssetInfo asset = platform::probeAsset(url, currentStopToken());
  if (asset.videoTracks.empty()) throw UnsupportedCodecError::noVideoTrack();
  const platform::VideoTrackInfo& track = asset.videoTracks.front();
  // Without a format description there is no codec to judge, so the track is treated as missing.
  if (!track.hasFormatDescription) throw UnsupportedCodecError::noVideoTrack();
  const platform::FourCharCode subtype = track.codecType;

  // Tested before the codec, so a protected avc1 file is refused too.
  if (asset.hasProtectedContent) {
    log.error("DRM-protected content detected");
    throw UnsupportedCodecError::drmProtected();
  }
  // VP9 and AV1 are also outside the supported set; testing them first gives them their own errors
  // instead of unknownCodec.
  if (subtype == vp09) {
    log.error("VP9 codec not supported");
    throw UnsupportedCodecError::vp9Unsupported();
  }
  if (subtype == av01) {
    log.error("AV1 codec not supported");
    throw UnsupportedCodecError::av1Unsupported();
  }
  if (supportedSubtypes().count(subtype)) {
    log.debug("Codec validated: %{public}s", fourCCText(subtype));
    return;
  }
  const std::string text = fourCCText(subtype);
  log.error("Unknown codec: %{public}s", text);
  throw UnsupportedCodecError::unknownCodec(text);
}

}  // namespace kelvara
