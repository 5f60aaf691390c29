#pragma once
// The commands of kelvara-tool and how one is declared.
//
// Each *Commands.cpp declares its commands with KELVARA_TOOL_COMMAND: a name (one or more
// words, "cloud scan"), a one-line summary, the parameters (Parameter.h), a line on what it
// prints, and the function that does the work:
//
//   KELVARA_TOOL_COMMAND({
//       .name = "credits",
//       .summary = "The credit price of analysing a video of that duration",
//       .parameters = {argument("seconds", "the video's duration", seconds())},
//       .output = R"({"credits": N, "seconds": S})",
//       .run = [](const Invocation& in) {
//         printJson({{"credits", CreditPricing::credits(in.get<double>("seconds"))}, ...});
//         return 0;
//       },
//   });
//
// main() parses the words after the name against the parameters before run() is called, so run
// only sees well-formed values; "--help" anywhere prints the command's help and runs nothing.
// run() prints its result with printJson (Output.h) and returns 0. It throws UsageError for a
// mistake the table cannot express (status 2), and lets the services' errors through: main()
// prints their localizedDescription() on stderr with status 1.

#include <functional>
#include <string>
#include <vector>

#include "tools/kelvara-tool/Invocation.h"
#include "tools/kelvara-tool/Parameter.h"

namespace kelvara::tool {

struct Command {
  std::string name;
  std::string summary;
  std::vector<Parameter> parameters;
  /// What stdout receives on success, e.g. R"({"credits": N, "seconds": S})".
  std::string output;
  std::function<int(const Invocation&)> run;

  /// "kelvara-tool faces <video> --start SECONDS --end SECONDS [--interval SECONDS]".
  std::string usage() const;
  /// The text of "kelvara-tool <name> --help".
  std::string help() const;
  /// Reads the words after the name. Throws UsageError naming the word that is wrong:
  /// an unknown option, a repeated option, a missing or malformed value, a missing or extra
  /// argument. "--" ends the options; "-" and negative numbers are arguments.
  Invocation parse(const std::vector<std::string>& words) const;
};

/// Adds a command to the tool; called from static initialisers (KELVARA_TOOL_COMMAND).
bool registerCommand(Command command);

/// Every registered command, sorted by name.
std::vector<const Command*> registeredCommands();

/// True when the words ask for help ("--help" or "-h" before any "--").
bool asksForHelp(const std::vector<std::string>& words);

}  // namespace kelvara::tool

#define KELVARA_TOOL_CONCAT2(a, b) a##b
#define KELVARA_TOOL_CONCAT(a, b) KELVARA_TOOL_CONCAT2(a, b)
#define KELVARA_TOOL_COMMAND(...)                                                   \
  [[maybe_unused]] static const bool KELVARA_TOOL_CONCAT(kRegistered, __LINE__) = \
      ::kelvara::tool::registerCommand(::kelvara::tool::Command __VA_ARGS__)
