// The four plain error enumerations of the import and extraction steps.
#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/MetadataExtractionError.h"
#include "VideoEngine/UnsupportedCodecError.h"
#include "VideoEngine/VideoImportError.h"

namespace kelvara {
namespace {

// What the platform says for an error value without a message of its own: the type and the
// case's position.
std::string genericDescription(const char* type, int caseIndex) {
  return "The operation couldn’t be completed. (VideoEngine." + std::string(type) + " error " + std::to_string(caseIndex) + ".)";
}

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
  return genericDescription("VideoImportError", static_cast<int>(kind_));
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
  return genericDescription("UnsupportedCodecError", static_cast<int>(kind_));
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
  return genericDescription("MetadataExtractionError", static_cast<int>(kind_));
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
  return genericDescription("AudioExtractionError", static_cast<int>(kind_));
}

}  // namespace kelvara
