/*
 * Sizes the workload from physical memory: a replaceable source, guarded by a mutex, feeds both
 * the tier and the concurrency limit.
 */
#include "PipelineKit/Passes/MemoryTier.h"

#include <unistd.h>

#include <mutex>

namespace kelvara::memory_tier {
namespace {
std::mutex gMutex;
std::function<std::uint64_t()> gSource;

std::uint64_t kernelPhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 on failure; the resulting 0 bytes gives the constrained tier and a
  // concurrency of 1.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}
}  // namespace

std::uint64_t physicalMemory() {
  std::function<std::uint64_t()> source;
  {
    // Copying under the lock lets the source run unlocked, so it may itself call
    // setPhysicalMemorySource without deadlock.
    std::lock_guard lock(gMutex);
    source = gSource;
  }
  return source ? source() : kernelPhysicalMemory();
}

void setPhysicalMemorySource(std::function<std::uint64_t()> source) {
  std::lock_guard lock(gMutex);
  gSource = std::move(source);
}

MemoryTier tierFor(std::uint64_t physicalBytes) {
  return physicalBytes < 8'589'934'593ull ? MemoryTier::constrained : MemoryTier::standard;
}

MemoryTier current() { return tierFor(physicalMemory()); }

int recommendedConcurrencyFor(std::uint64_t physicalBytes) {
  // The shift drops fractions: 8.5 GiB counts as 8 and gives 1, although tierFor calls it
  // standard.
  const std::uint64_t gib = physicalBytes >> 30;
  if (gib < 9) return 1;
  if (gib <= 16) return 3;
  if (gib <= 24) return 5;
  return 8;
}

int recommendedConcurrency() { return recommendedConcurrencyFor(physicalMemory()); }

}  // namespace kelvara::memory_tier
