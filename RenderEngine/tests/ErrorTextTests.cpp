// What a person reads for each of the render engine's errors: a sentence of what happened and
// what to do, never the case, the platform's message or a path (those stay in what() for logs).

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "Platform/Errors/Errors.h"
#include "RenderEngine/Assembly/ClipAssemblyError.h"
#include "RenderEngine/Assembly/CompositionBuildError.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/Compositing/CropTracker.h"
#include "RenderEngine/Export/ExportError.h"
#include "RenderEngine/Thumbnails/ThumbnailError.h"

namespace kelvara {
namespace {

TEST(RenderEngineErrors, ReachPeopleAsAPlainSentence) {
  const std::string path = "/home/someone/private/out.mp4";
  const std::string space = " Check that the disk has free space, then try again.";
  const struct {
    std::exception_ptr error;
    std::string expected;
    std::string debug;   ///< what()
    std::string domain;  ///< errorDomain(), with the case's position as the code
    long code;
  } cases[] = {
      {std::make_exception_ptr(ClipAssemblyError::noVideoTrack()), "The clip could not be made: its video has no video track.",
       "ClipAssemblyError.noVideoTrack", "RenderEngine.ClipAssemblyError", 0},
      {std::make_exception_ptr(ClipAssemblyError::cannotCreateTrack()),
       "The clip could not be put together. Try rendering it again.", "ClipAssemblyError.cannotCreateTrack",
       "RenderEngine.ClipAssemblyError", 1},
      {std::make_exception_ptr(CompositionBuildError::noInstructions()),
       "The clip could not be put together: it has nothing to show. Try rendering it again.",
       "CompositionBuildError.noInstructions", "RenderEngine.CompositionBuildError", 0},
      {std::make_exception_ptr(ExportError::exportFailed("cannot write " + path)), "The clip could not be exported." + space,
       "ExportError.exportFailed(\"cannot write " + path + "\")", "RenderEngine.ExportError", 0},
      {std::make_exception_ptr(ExportError::sessionCreationFailed()),
       "This video cannot be exported as a clip. Convert it to H.264, then add it again.", "ExportError.sessionCreationFailed",
       "RenderEngine.ExportError", 1},
      {std::make_exception_ptr(ExportError::outputFileNotCreated()), "The clip’s export ended without writing a file." + space,
       "ExportError.outputFileNotCreated", "RenderEngine.ExportError", 2},
      {std::make_exception_ptr(AudioNormalizerError::readerStartFailed(path)),
       "The video’s sound could not be read: the file may be damaged. Try another copy of it.",
       "AudioNormalizerError.readerStartFailed(\"" + path + "\")", "RenderEngine.AudioNormalizerError", 0},
      {std::make_exception_ptr(AudioNormalizerError::writerStartFailed("unknown")), "Kelvara could not write the clip’s sound." + space,
       "AudioNormalizerError.writerStartFailed(\"unknown\")", "RenderEngine.AudioNormalizerError", 1},
      {std::make_exception_ptr(AudioNormalizerError::writeFailed("No space left on device")),
       "Kelvara could not write the clip’s sound." + space, "AudioNormalizerError.writeFailed(\"No space left on device\")",
       "RenderEngine.AudioNormalizerError", 2},
      {std::make_exception_ptr(AudioNormalizerError::noAudioTrack()), "This video has no sound track, so there is no sound to level.",
       "AudioNormalizerError.noAudioTrack", "RenderEngine.AudioNormalizerError", 3},
      {std::make_exception_ptr(AudioNormalizerError::silentAudio()), "This video’s sound is silent, so there is no sound to level.",
       "AudioNormalizerError.silentAudio", "RenderEngine.AudioNormalizerError", 4},
      {std::make_exception_ptr(ThumbnailError::destinationCreationFailed(path)),
       "The clip’s preview picture could not be saved." + space, "ThumbnailError.destinationCreationFailed (" + path + ")",
       "RenderEngine.ThumbnailError", 0},
      {std::make_exception_ptr(ThumbnailError::writeFailed()),
       "The clip’s preview picture could not be made. Try rendering the clip again.", "ThumbnailError.writeFailed",
       "RenderEngine.ThumbnailError", 1},
      {std::make_exception_ptr(CropTrackError(0.5)),
       "This clip’s framing data is damaged. Process the video again to make it anew.",
       "CropTrackError.unusableFrameRate(sourceFPS: 0.5)", "RenderEngine.CropTrackError", 0},
  };
  for (const auto& c : cases) {
    const std::string text = platform::localizedDescription(c.error);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.find('/'), std::string::npos) << text;
    EXPECT_EQ(text.find("couldn’t be completed"), std::string::npos) << text;
    try {
      std::rethrow_exception(c.error);
    } catch (const LocalizedError& e) {
      EXPECT_EQ(e.what(), c.debug);
      EXPECT_EQ(e.errorDomain(), c.domain) << c.debug;
      EXPECT_EQ(e.errorCode(), c.code) << c.debug;
    }
  }
  // The compositor's failures keep their fixed descriptions.
  EXPECT_EQ(CompositorError(CompositorError::Code::missingSourceFrame).localizedDescription(), "Missing source frame");
}

}  // namespace
}  // namespace kelvara
