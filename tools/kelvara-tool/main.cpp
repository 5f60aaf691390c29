// kelvara-tool: drives the application's services from a shell. The words after the program
// name select a command (Command.h); see printOverview() for the rules every command follows.

#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using Words = std::vector<std::string>;

Words splitWords(const std::string& s) {
  std::istringstream in(s);
  Words words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool startsWith(const Words& words, const Words& prefix) {
  return prefix.size() <= words.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// The commands whose names start with `prefix` ("cloud" lists every cloud command).
std::vector<const Command*> commandsUnder(const Words& prefix) {
  std::vector<const Command*> out;
  for (const Command* c : registeredCommands()) {
    if (startsWith(splitWords(c->name), prefix)) out.push_back(c);
  }
  return out;
}

void printCommandList(std::ostream& out, const std::vector<const Command*>& commands) {
  std::size_t width = 0;
  for (const Command* c : commands) width = std::max(width, c->name.size());
  for (const Command* c : commands) out << "  " << c->name << std::string(width - c->name.size() + 3, ' ') << c->summary << "\n";
}

void printOverview(std::ostream& out) {
  out << "usage: kelvara-tool <command> [arguments] [options]\n"
         "       kelvara-tool <command> --help    (what one command takes and prints)\n\n"
         "commands:\n";
  printCommandList(out, registeredCommands());
  out << "\n"
         "Output: one JSON value on stdout, pretty-printed with two-space indentation and sorted keys.\n"
         "Dates are ISO 8601 UTC text (\"2025-03-01T14:05:09Z\"); a face box is {\"x\", \"y\", \"width\",\n"
         "\"height\"} in fractions of the upright frame, origin at the lower-left corner, y upward. A path is\n"
         "UTF-8 text: bytes of a file name that are not UTF-8 show as U+FFFD.\n"
         "Errors: their text on stderr and nothing on stdout; exit status 1 when the work failed, 2 for a\n"
         "usage mistake (then nothing was done). The developer's account of a failure goes to the log\n"
         "(the journal; on stderr too with KELVARA_LOG_STDERR=1). Options may be written \"--name value\" or\n"
         "\"--name=value\"; \"--\" ends the options.\n"
         "Cloud commands use KELVARA_CLOUD_BASE_URL (https, or http on a loopback address).\n";
}

int usageMistake(const std::string& message, const std::string& hint) {
  std::cerr << "kelvara-tool: " << message << "\n" << hint << "\n";
  return 2;
}

int run(const Words& words) {
  if (words.empty()) {
    printOverview(std::cerr);
    return 2;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    if (words[0] != "help" || words.size() == 1) {
      printOverview(std::cout);
      return 0;
    }
    // "help cloud scan" is "cloud scan --help".
    Words rest(words.begin() + 1, words.end());
    rest.push_back("--help");
    return run(rest);
  }

  // The longest command name that prefixes the words wins ("cloud sign-in" before "cloud").
  const Command* command = nullptr;
  std::size_t nameWords = 0;
  for (const Command* c : registeredCommands()) {
    const Words name = splitWords(c->name);
    if (startsWith(words, name) && name.size() > nameWords) {
      command = c;
      nameWords = name.size();
    }
  }
  if (command == nullptr) {
    // A group name alone ("cloud", "db") lists its commands.
    const auto group = commandsUnder(Words{words[0]});
    const bool groupOnly = words.size() == 1 || (words.size() == 2 && asksForHelp(Words{words[1]}));
    if (!group.empty() && groupOnly) {
      std::ostream& out = words.size() == 2 ? std::cout : std::cerr;
      if (words.size() == 1) out << "kelvara-tool: '" << words[0] << "' needs a command\n";
      out << "usage: kelvara-tool " << words[0] << " <command> …\n\n" << words[0] << " commands:\n";
      printCommandList(out, group);
      return words.size() == 2 ? 0 : 2;
    }
    std::string name = words[0];
    if (!group.empty() && words.size() > 1) name += " " + words[1];
    return usageMistake("unknown command '" + name + "'", "run 'kelvara-tool --help' for the list of commands");
  }

  const Words rest(words.begin() + static_cast<std::ptrdiff_t>(nameWords), words.end());
  if (asksForHelp(rest)) {
    std::cout << command->help();
    return 0;
  }
  try {
    return command->run(command->parse(rest));
  } catch (const UsageError& e) {
    return usageMistake(e.what(), "usage: " + command->usage() + "\n(see 'kelvara-tool " + command->name + " --help')");
  } catch (...) {
    reportFailure(command->name, std::current_exception());
    return 1;
  }
}

}  // namespace
}  // namespace kelvara::tool

int main(int argc, char** argv) {
  // A pipeline run frees large blocks on many threads, pass after pass: what each pass frees
  // must not stay resident under the next one's working set.
  kelvara::platform::returnFreedMemoryPromptly();
  return kelvara::tool::run(std::vector<std::string>(argv + 1, argv + argc));
}
