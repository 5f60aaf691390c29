#pragma once
// Subcommand registry of kelvara-tool.
//
// A command prints its result as JSON on stdout and returns 0; on failure it throws (or returns
// non-zero after writing the error's text to stderr). main() turns an exception into its
// what() on stderr and exit status 1, and a usage mistake (UsageError) into status 2.

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace kelvara::tool {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

struct Command {
  std::string name;   ///< words before the arguments, e.g. "db migrate" or "credits"
  std::string usage;  ///< one line: arguments and options
  std::function<int(const Args&)> run;
};

/// Registers a command; called from a static initialiser in each *Commands.cpp.
bool registerCommand(Command command);

/// Prints a JSON text (already serialised) and a newline to stdout.
void printJson(const std::string& text);

/// Value of "--name VALUE" in args, if present.
std::optional<std::string> option(const Args& args, const std::string& name);
/// args without the options "--name VALUE" listed in valueOptions and without flags "--x".
Args positionals(const Args& args, const std::vector<std::string>& valueOptions);

/// The whole of `text` read as a number, or nothing: no blanks, no "+", nothing after it, and a
/// floating-point value must be finite.
template <class T>
std::optional<T> wholeNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

}  // namespace kelvara::tool

#define KELVARA_TOOL_CONCAT2(a, b) a##b
#define KELVARA_TOOL_CONCAT(a, b) KELVARA_TOOL_CONCAT2(a, b)
/// KELVARA_TOOL_COMMAND("db migrate", "", [](const Args& a) { ... });
#define KELVARA_TOOL_COMMAND(name, usage, fn) \
  static const bool KELVARA_TOOL_CONCAT(kRegistered, __LINE__) = ::kelvara::tool::registerCommand({name, usage, fn})
