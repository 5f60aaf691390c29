// The domain and code that the Render pass's failure log names beside an error's text.

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/ErrorDomain.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Database/DatabaseError.h"
#include "Platform/Media/MediaError.h"
#include "VideoEngine/AudioExtractionError.h"

namespace kelvara {
namespace {

TEST(ErrorDomain, NamesTheModuleAndCaseOfEveryKindOfError) {
  const struct {
    std::exception_ptr error;
    std::string domain;
    long code;
  } cases[] = {
      {std::make_exception_ptr(PipelineError::videoFileInaccessible(VideoID::random())), "PipelineKit.PipelineError", 1},
      {std::make_exception_ptr(platform::MediaError(platform::MediaError::Kind::encodeFailed, "avcodec_send_frame", -22)),
       "FFmpeg", -22},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "write")), "POSIX", ENOSPC},
      {std::make_exception_ptr(AudioExtractionError::noAudioTrack()), "VideoEngine.AudioExtractionError", 3},
      {std::make_exception_ptr(platform::DatabaseError(13, "database or disk is full")), "SQLite", 13},
      {std::make_exception_ptr(platform::DescribedError("The operation couldn\u2019t be completed. (RenderEngine.ExportError error 3.)")),
       "RenderEngine.ExportError", 3},
      {std::make_exception_ptr(platform::DescribedError("Disk full")), "kelvara::platform::DescribedError", 0},
      {std::make_exception_ptr(std::runtime_error("x")), "std::runtime_error", 0},
      {std::make_exception_ptr(platform::CancellationError()), "unknown", 0},
      {nullptr, "unknown", 0},
  };
  for (const auto& c : cases) {
    const auto got = detail::errorDomainAndCode(c.error);
    EXPECT_EQ(got.domain, c.domain);
    // The expected domain is printed on failure, since the loop would otherwise not tell which row
    // broke.
    EXPECT_EQ(got.code, c.code) << c.domain;
  }
}

}  // namespace
}  // namespace kelvara
