#pragma once
// Where the benchmarks find their media: KELVARA_FIXTURES_DIR, else the build folder's fixtures/
// (the folder tests/fixtures/make-fixtures fills).

#include <cstdlib>
#include <filesystem>

namespace kelvara::bench {

inline std::filesystem::path fixture(const char* name) {
  const char* env = std::getenv("KELVARA_FIXTURES_DIR");
  const std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::path(KELVARA_BENCH_FIXTURES_DIR);
  return dir / name;
}

}  // namespace kelvara::bench
