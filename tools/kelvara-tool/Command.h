#pragma once
// Subcommand registry of kelvara-tool.
//
// A command prints its result as JSON on stdout and returns 0; on failure it throws (or returns
// non-zero after writing the error's text to stderr). main() turns an exception into its
// what() on stderr and exit status 1, and a usage mistake (UsageError) into status 2.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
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

}  // namespace kelvara::tool

#define KELVARA_TOOL_CONCAT2(a, b) a##b
#define KELVARA_TOOL_CONCAT(a, b) KELVARA_TOOL_CONCAT2(a, b)
/// KELVARA_TOOL_COMMAND("db migrate", "", [](const Args& a) { ... });
#define KELVARA_TOOL_COMMAND(name, usage, fn) \
  static const bool KELVARA_TOOL_CONCAT(kRegistered, __LINE__) = ::kelvara::tool::registerCommand({name, usage, fn})
