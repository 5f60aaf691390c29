#pragma once
// The machine's memory class, read afresh on every call (nothing cached). The source of the
// physical memory size can be replaced for tests.

#include <cstdint>
#include <functional>

namespace kelvara {

enum class MemoryTier { standard, constrained };

namespace memory_tier {

/// Physical memory in bytes, from the kernel (sysconf pages × page size).
std::uint64_t physicalMemory();

/// Replaces the memory source (tests); an empty function restores the kernel's value.
void setPhysicalMemorySource(std::function<std::uint64_t()> source);

/// constrained when physical memory is at most 8 GiB, standard otherwise.
MemoryTier current();
MemoryTier tierFor(std::uint64_t physicalBytes);

/// How many clips to analyse at once: whole GiB (memory >> 30) below 9 → 1, 9–16 → 3,
/// 17–24 → 5, 25 and more → 8.
int recommendedConcurrency();
int recommendedConcurrencyFor(std::uint64_t physicalBytes);

}  // namespace memory_tier
}  // namespace kelvara
