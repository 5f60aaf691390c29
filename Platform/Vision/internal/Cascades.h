#pragma once
// A pool of loaded cascade classifiers, shared by every caller in the process.
//
// A cv::CascadeClassifier must not be used by two threads at once, and loading one parses a
// large XML file, so callers lease an instance for the length of one request and give it back.
// Instances are created on demand (outside the pool's lock) and kept for reuse until
// releaseIdleCaches() (Platform/Concurrency/IdleCaches.h).

#include <filesystem>
#include <memory>

#include <opencv2/objdetect.hpp>

namespace kelvara::platform::vision::detail {

class CascadeLease {
 public:
  CascadeLease(CascadeLease&&) noexcept;
  CascadeLease& operator=(CascadeLease&&) = delete;
  ~CascadeLease();
  cv::CascadeClassifier& operator*() const { return *classifier_; }
  cv::CascadeClassifier* operator->() const { return classifier_.get(); }

 private:
  friend CascadeLease leaseCascade(const std::filesystem::path& file);
  CascadeLease(std::filesystem::path file, std::unique_ptr<cv::CascadeClassifier> classifier);
  std::filesystem::path file_;
  std::unique_ptr<cv::CascadeClassifier> classifier_;
};

/// A classifier loaded from the given file, exclusively the caller's until the lease ends.
/// Throws VisionError when the file is missing or is not a cascade.
CascadeLease leaseCascade(const std::filesystem::path& file);

}  // namespace kelvara::platform::vision::detail
