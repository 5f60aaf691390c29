// The libFuzzer entry of one harness; KELVARA_FUZZ_ENTRY names it (fuzz/CMakeLists.txt).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kelvara::fuzz::KELVARA_FUZZ_ENTRY(data, size);
}
