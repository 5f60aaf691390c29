#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// Bytes the allocator holds from the system in its arenas (mapped blocks not included).
long long arenaBytes() { return static_cast<long long>(::mallinfo2().arena); }

// A worker thread frees one large block (which, left to itself, makes glibc raise its limits),
// then allocates and frees 32 MiB in 1 MiB blocks, as a decoder's or an encoder's thread does.
// Once it has ended and returnFreedMemory() has run, none of that may still be held: left in the
// thread's arena it stays resident under whatever the process does next.
TEST(FreedMemory, WhatAWorkerThreadFreedGoesBackToTheSystem) {
  if (kSanitizerAllocator) GTEST_SKIP() << "a sanitizer's allocator replaces glibc's";
  returnFreedMemoryPromptly();
  returnFreedMemory();
  const long long before = arenaBytes();
  std::thread([] {
    void* large = std::malloc(24 * kMiB);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 24 * kMiB);
    std::free(large);
    std::vector<void*> blocks;
    for (int i = 0; i < 32; ++i) {
      void* block = std::malloc(kMiB);
      ASSERT_NE(block, nullptr);
      std::memset(block, 1, kMiB);
      blocks.push_back(block);
    }
    for (void* block : blocks) std::free(block);
  }).join();
  returnFreedMemory();
  EXPECT_LT(arenaBytes() - before, static_cast<long long>(4 * kMiB));
}

}  // namespace
}  // namespace kelvara::platform
