#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform {
namespace {

class SampleError : public LocalizedError {
 public:
  explicit SampleError(bool cancelled) : cancelled_(cancelled) {}
  std::string localizedDescription() const override { return "A text for people."; }
  bool isCancellation() const noexcept override { return cancelled_; }
  const char* what() const noexcept override { return "SampleError.case(payload: \"/secret/path\")"; }

 private:
  bool cancelled_;
};

template <class E>
std::exception_ptr pointerTo(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(LocalizedDescription, EveryKindOfErrorGivesTextForPeople) {
  const std::filesystem::path secret = "/home/someone/private.mp4";
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string expected;
  } cases[] = {
      {"module error", pointerTo(SampleError(false)), "A text for people."},
      {"cancellation", pointerTo(CancellationError()), "The operation was cancelled."},
      {"system error, no path", pointerTo(std::system_error(ENOENT, std::generic_category(), "statx " + secret.string())),
       "The operation couldn’t be completed. No such file or directory"},
      {"filesystem error, no path",
       pointerTo(std::filesystem::filesystem_error("remove", secret, std::make_error_code(std::errc::permission_denied))),
       "The operation couldn’t be completed. Permission denied"},
      {"other std::exception", pointerTo(std::runtime_error("decoder gave up")),
       "The operation couldn’t be completed. (decoder gave up)"},
      {"not an exception class", pointerTo(42), "The operation couldn’t be completed."},
      {"nothing", nullptr, "The operation couldn’t be completed."},
  };
  for (const auto& c : cases) EXPECT_EQ(localizedDescription(c.error), c.expected) << c.name;
}

TEST(LocalizedDescription, NeverTheDebugText) {
  const SampleError e(false);
  EXPECT_EQ(localizedDescription(static_cast<const std::exception&>(e)), "A text for people.");
  EXPECT_EQ(localizedDescription(std::make_exception_ptr(e)).find("secret"), std::string::npos);
}

TEST(Cancellation, IsNotCaughtAsAStandardException) {
  bool sawStd = false;
  bool sawCancellation = false;
  try {
    try {
      throw CancellationError();
    } catch (const std::exception&) {
      sawStd = true;
    }
  } catch (const CancellationError&) {
    sawCancellation = true;
  }
  EXPECT_FALSE(sawStd);
  EXPECT_TRUE(sawCancellation);
}

TEST(Cancellation, IsRecognisedInEveryForm) {
  EXPECT_TRUE(isCancellation(pointerTo(CancellationError())));
  EXPECT_TRUE(isCancellation(pointerTo(SampleError(true))));
  EXPECT_FALSE(isCancellation(pointerTo(SampleError(false))));
  EXPECT_FALSE(isCancellation(pointerTo(std::runtime_error("x"))));
  EXPECT_FALSE(isCancellation(nullptr));
}

}  // namespace
}  // namespace kelvara::platform
