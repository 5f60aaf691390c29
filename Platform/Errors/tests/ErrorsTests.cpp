/*
 * Checks the texts that errors turn into for a person, and the recognition of cancellations.
 * Tables pair each kind of error with its expected text, and many of the errors carry a path or
 * debug text of their own, so that a leak into the result would break the comparison. pointerTo
 * wraps an error in the std::exception_ptr that the functions under test take.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"

namespace kelvara::platform {
namespace {

// Its what() holds a path and the word secret, which the text for people lacks, so a test can tell
// which of the two came out. The constructor's flag is what isCancellation() answers.
class SampleError : public LocalizedError {
 public:
  explicit SampleError(bool cancelled) : cancelled_(cancelled) {}
  std::string localizedDescription() const override { return "A text for people."; }
  bool isCancellation() const noexcept override { return cancelled_; }
  const char* what() const noexcept override { return "SampleError.case(payload: \"/secret/path\")"; }

 private:
  bool cancelled_;
};

// Takes the error by value and stores a copy under its static type E, so the concrete type must be
// passed and not a base reference. A type outside the exception classes works too, as 42 shows.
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
       "A file or folder Kelvara needs is missing. If it was moved or deleted, put it back, then try again."},
      {"filesystem error, no path",
       pointerTo(std::filesystem::filesystem_error("remove", secret, std::make_error_code(std::errc::permission_denied))),
       "Kelvara is not allowed to open a file or folder it needs. Check its permissions, then try again."},
      {"out of memory", pointerTo(std::bad_alloc()), "Kelvara ran out of memory. Close other programs, then try again."},
      {"other std::exception", pointerTo(std::runtime_error("decoder gave up")),
       "The operation couldn’t be completed. (decoder gave up)"},
      {"not an exception class", pointerTo(42), "The operation couldn’t be completed."},
      {"nothing", nullptr, "The operation couldn’t be completed."},
  };
  for (const auto& c : cases) EXPECT_EQ(localizedDescription(c.error), c.expected) << c.name;
}

// The system's codes by number, never by message: a full disk says so in the one wording every
// layer uses; a refused write inside the data folder names the data folder, elsewhere it does not.
TEST(LocalizedDescription, SystemErrorsByCode) {
  // Built from the same directory function as the code under test, so the rows do not depend on
  // where that directory is.
  const auto dataFolder = files::applicationSupportDirectory() / "Kelvara";
  // Sets the first path only, the one that decides between the data folder and elsewhere.
  const auto fsError = [](const std::filesystem::path& path, int code) {
    return pointerTo(std::filesystem::filesystem_error("create_directories", path, std::error_code(code, std::generic_category())));
  };
  const struct {
    const char* name;
    std::exception_ptr error;
    std::string expected;
  } cases[] = {
      {"ENOSPC", pointerTo(std::system_error(ENOSPC, std::generic_category(), "write")), diskFullDescription},
      {"EDQUOT, system category", pointerTo(std::system_error(EDQUOT, std::system_category(), "write")), diskFullDescription},
      {"ENOSPC in the data folder", fsError(dataFolder / "db", ENOSPC), diskFullDescription},
      {"EACCES in the data folder", fsError(dataFolder / "db", EACCES), dataFolderNotWritableDescription},
      {"EROFS in the data folder", fsError(dataFolder / "artifacts" / "X", EROFS), dataFolderNotWritableDescription},
      {"EACCES on the data folder itself", fsError(dataFolder, EACCES), dataFolderNotWritableDescription},
      {"EACCES beside the data folder", fsError(dataFolder.parent_path() / "KelvaraOther", EACCES),
       "Kelvara is not allowed to open a file or folder it needs. Check its permissions, then try again."},
      {"EROFS elsewhere", fsError("/media/disk/out.mp4", EROFS),
       "Kelvara cannot write there because the disk is read-only. Use a writable disk, then try again."},
      {"a relative path", fsError("Kelvara/db", EACCES),
       "Kelvara is not allowed to open a file or folder it needs. Check its permissions, then try again."},
      {"ENOTDIR", fsError(dataFolder / "db", ENOTDIR),
       "A file stands where Kelvara needs a folder, or a folder where it needs a file. Move it aside, then try again."},
      {"an unlisted code", pointerTo(std::system_error(ENODEV, std::generic_category(), "open /dev/x")),
       "The system reported an error (No such device). Try again; if it keeps happening, see the log."},
      {"another category", pointerTo(std::system_error(std::make_error_code(std::future_errc::broken_promise))),
       "The system reported an error (" + std::make_error_code(std::future_errc::broken_promise).message() +
           "). Try again; if it keeps happening, see the log."},
  };
  for (const auto& c : cases) {
    const std::string text = localizedDescription(c.error);
    EXPECT_EQ(text, c.expected) << c.name;
    // The slash check needs no list of paths: none of the expected texts has a slash, while every
    // absolute path here does.
    EXPECT_EQ(text.find("/"), std::string::npos) << c.name << ": " << text;
  }
}

// Covers both overloads: the cast calls the one for std::exception directly, and the pointer takes
// the way through a rethrow. Both must find the real type behind the base and use its
// localizedDescription().
TEST(LocalizedDescription, NeverTheDebugText) {
  const SampleError e(false);
  EXPECT_EQ(localizedDescription(static_cast<const std::exception&>(e)), "A text for people.");
  EXPECT_EQ(localizedDescription(std::make_exception_ptr(e)).find("secret"), std::string::npos);
}

// The inner handler must be passed over and the outer one reached. If CancellationError had
// std::exception as a base, the inner one would take it and sawStd would be true.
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

// A LocalizedError counts by its own answer, so the same class gives true or false with its flag;
// other exceptions and a null pointer are no cancellation.
TEST(Cancellation, IsRecognisedInEveryForm) {
  EXPECT_TRUE(isCancellation(pointerTo(CancellationError())));
  EXPECT_TRUE(isCancellation(pointerTo(SampleError(true))));
  EXPECT_FALSE(isCancellation(pointerTo(SampleError(false))));
  EXPECT_FALSE(isCancellation(pointerTo(std::runtime_error("x"))));
  EXPECT_FALSE(isCancellation(nullptr));
}

}  // namespace
}  // namespace kelvara::platform
