// The four plain error enumerations of the import and extraction steps.
#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/MetadataExtractionError.h"
#include "VideoEngine/UnsupportedCodecError.h"
#include "VideoEngine/VideoImportError.h"

namespace kelvara {
namespace {

constexpr const char* kNoVideoTrack =
    "This file has no video track, so there is nothing to make clips from. Choose a video file.";
constexpr const char* kConvert = " Convert it to H.264, then add it again.";

std::string quoted(const std::string& label, const std::string& s) { return "(" + label + "\"" + s + "\")"; }

}  // namespace

// VideoImportError

VideoImportError::VideoImportError(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {
  switch (kind_) {
    case Kind::fileNotFound: debug_ = "VideoImportError.fileNotFound" + quoted("path: ", path_); break;
    case Kind::fileNotAccessible: debug_ = "VideoImportError.fileNotAccessible" + quoted("path: ", path_); break;
    case Kind::bookmarkCreationFailed: debug_ = "VideoImportError.bookmarkCreationFailed"; break;
  }
}

std::string VideoImportError::localizedDescription() const {
  switch (kind_) {
    case Kind::fileNotFound:
      return "The video file can’t be found. Check that it is still where you chose it, then try again.";
    case Kind::fileNotAccessible:
      return "Kelvara is not allowed to read this video file. Check its permissions, then try again.";
    case Kind::bookmarkCreationFailed:
      return "Kelvara could not keep a reference to this video file. Try adding it again.";
  }
  return platform::genericErrorDescription("");
}

// UnsupportedCodecError

UnsupportedCodecError::UnsupportedCodecError(Kind kind, std::string codec) : kind_(kind), codec_(std::move(codec)) {
  switch (kind_) {
    case Kind::unknownCodec: debug_ = "UnsupportedCodecError.unknownCodec" + quoted("", codec_); break;
    case Kind::vp9Unsupported: debug_ = "UnsupportedCodecError.vp9Unsupported"; break;
    case Kind::av1Unsupported: debug_ = "UnsupportedCodecError.av1Unsupported"; break;
    case Kind::drmProtected: debug_ = "UnsupportedCodecError.drmProtected"; break;
    case Kind::noVideoTrack: debug_ = "UnsupportedCodecError.noVideoTrack"; break;
  }
}

std::string UnsupportedCodecError::localizedDescription() const {
  switch (kind_) {
    case Kind::unknownCodec:
      return (codec_.empty() ? std::string("Kelvara cannot read video in this format.")
                             : "Kelvara cannot read video in this format (" + codec_ + ").") +
             kConvert;
    case Kind::vp9Unsupported: return std::string("Kelvara cannot read VP9 video.") + kConvert;
    case Kind::av1Unsupported: return std::string("Kelvara cannot read AV1 video.") + kConvert;
    case Kind::drmProtected: return "This video is copy-protected, so Kelvara cannot read it. Choose an unprotected copy.";
    case Kind::noVideoTrack: return kNoVideoTrack;
  }
  return platform::genericErrorDescription("");
}

// MetadataExtractionError

MetadataExtractionError::MetadataExtractionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  switch (kind_) {
    case Kind::assetLoadFailed: debug_ = "MetadataExtractionError.assetLoadFailed" + quoted("", text_); break;
    case Kind::noVideoTrack: debug_ = "MetadataExtractionError.noVideoTrack"; break;
    case Kind::missingFormatDescription: debug_ = "MetadataExtractionError.missingFormatDescription"; break;
  }
}

std::string MetadataExtractionError::localizedDescription() const {
  switch (kind_) {
    case Kind::assetLoadFailed:
      return "This video can’t be read: it may be damaged or incomplete. Try another copy of it.";
    case Kind::noVideoTrack: return kNoVideoTrack;
    case Kind::missingFormatDescription:
      return "This video’s picture format can’t be read: the file may be damaged. Try another copy of it.";
  }
  return platform::genericErrorDescription("");
}

// AudioExtractionError

AudioExtractionError::AudioExtractionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  switch (kind_) {
    case Kind::readerInitFailed: debug_ = "AudioExtractionError.readerInitFailed" + quoted("", text_); break;
    case Kind::writerInitFailed: debug_ = "AudioExtractionError.writerInitFailed" + quoted("", text_); break;
    case Kind::extractionFailed: debug_ = "AudioExtractionError.extractionFailed" + quoted("", text_); break;
    case Kind::noAudioTrack: debug_ = "AudioExtractionError.noAudioTrack"; break;
    case Kind::cancelled: debug_ = "AudioExtractionError.cancelled"; break;
  }
}

std::string AudioExtractionError::localizedDescription() const {
  switch (kind_) {
    case Kind::readerInitFailed:
    case Kind::extractionFailed:
      return "The video’s sound could not be read: the file may be damaged. Try another copy of it.";
    case Kind::writerInitFailed:
      return "Kelvara could not write the video’s sound to its data folder. Check that the disk has free space, then "
             "try again.";
    case Kind::noAudioTrack: return "This video has no sound track, so there is nothing to transcribe.";
    case Kind::cancelled: return "The operation was cancelled.";
  }
  return platform::genericErrorDescription("");
}

}  // namespace kelvara
