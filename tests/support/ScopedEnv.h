#pragma once
// Sets (or, for a null value, removes) one environment variable for the scope and restores the
// previous state on exit. Test threads only: the environment is process-wide.

#include <cstdlib>
#include <optional>
#include <string>

namespace kelvara::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* key, const char* value) : key_(key) {
    if (const char* old = std::getenv(key)) old_ = old;
    if (value) {
      ::setenv(key, value, 1);
    } else {
      ::unsetenv(key);
    }
  }
  ScopedEnv(const char* key, const std::string& value) : ScopedEnv(key, value.c_str()) {}
  ~ScopedEnv() {
    if (old_) {
      ::setenv(key_, old_->c_str(), 1);
    } else {
      ::unsetenv(key_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* key_;
  std::optional<std::string> old_;
};

}  // namespace kelvara::testing
