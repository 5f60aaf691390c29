#pragma once
// Helpers shared by the harnesses (fuzz/ only).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvara::fuzz {

/// The input as text (JSON readers take any bytes; invalid UTF-8 is theirs to refuse).
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Reports a broken invariant and aborts, so both drivers show it as a crash.
[[noreturn]] void violated(std::string_view harness, const std::string& what);

/// A private folder of this process (0700, under TMPDIR), made on first use and removed when
/// the process exits normally.
const std::filesystem::path& scratchFolder();

/// Writes the input to scratchFolder()/name (replacing the previous input) and returns the path.
std::filesystem::path writeScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size);

}  // namespace kelvara::fuzz
