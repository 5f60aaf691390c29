/*
 * Hands out classifiers from one process-wide map of idle instances, keyed by file path and
 * guarded by a single mutex. leaseCascade takes an idle one or loads a new one, and the lease's
 * destructor puts it back. An instance on lease is not in the map, so clearing the idle cache
 * cannot touch it.
 */
#include "Platform/Vision/internal/Cascades.h"

#include <map>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/IdleCaches.h"
#include "Platform/Vision/VisionImage.h"

namespace kelvara::platform::vision::detail {
namespace {

struct Pool {
  std::mutex mutex;
  std::map<std::filesystem::path, std::vector<std::unique_ptr<cv::CascadeClassifier>>> idle;
  // One classifier per thread that detected at once stays loaded: dropped when the process
  // moves on to work without detection.
  IdleCacheRegistration idleCache = registerIdleCache([this] {
    // Declared outside the lock's scope, so the classifiers are destroyed after the mutex is
    // released and no caller waits for that.
    std::map<std::filesystem::path, std::vector<std::unique_ptr<cv::CascadeClassifier>>> freed;
    {
      std::lock_guard lock(mutex);
      freed.swap(idle);
    }
  });
};

Pool& pool() {
  static Pool* instance = new Pool();  // never destroyed: leases may end during static destruction
  return *instance;
}

}  // namespace

CascadeLease::CascadeLease(std::filesystem::path file, std::unique_ptr<cv::CascadeClassifier> classifier)
    : file_(std::move(file)), classifier_(std::move(classifier)) {}

CascadeLease::CascadeLease(CascadeLease&& other) noexcept = default;

CascadeLease::~CascadeLease() {
  // A moved-from lease holds no classifier and must not put a null one into the pool.
  if (!classifier_) return;
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  p.idle[file_].push_back(std::move(classifier_));
}

CascadeLease leaseCascade(const std::filesystem::path& file) {
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    auto it = p.idle.find(file);
    if (it != p.idle.end() && !it->second.empty()) {
      auto classifier = std::move(it->second.back());
      it->second.pop_back();
      return CascadeLease(file, std::move(classifier));
    }
  }
  // The lock is released by now, so two threads may load the same file at once; each keeps its own
  // instance.
  auto classifier = std::make_unique<cv::CascadeClassifier>();
  bool loaded = false;
  try {
    loaded = classifier->load(file.string());
  } catch (const cv::Exception& e) {
    throw VisionError("cannot load the detector model " + file.string() + ": " + e.what());
  }
  if (!loaded || classifier->empty()) throw VisionError("cannot load the detector model " + file.string());
  return CascadeLease(file, std::move(classifier));
}

}  // namespace kelvara::platform::vision::detail
