#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {
std::vector<Command>& registry() {
  static std::vector<Command> commands;
  return commands;
}

std::vector<std::string> splitWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void printUsage(std::ostream& out) {
  out << "usage: kelvara-tool <command> [arguments]\n\ncommands:\n";
  auto commands = registry();
  std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const auto& c : commands) out << "  " << c.name << (c.usage.empty() ? "" : " ") << c.usage << "\n";
}
}  // namespace

bool registerCommand(Command command) {
  registry().push_back(std::move(command));
  return true;
}

void printJson(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::optional<std::string> option(const Args& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return std::nullopt;
}

Args positionals(const Args& args, const std::vector<std::string>& valueOptions) {
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::find(valueOptions.begin(), valueOptions.end(), args[i]) != valueOptions.end()) {
      ++i;
      continue;
    }
    if (args[i].rfind("--", 0) == 0) continue;
    out.push_back(args[i]);
  }
  return out;
}

}  // namespace kelvara::tool

int main(int argc, char** argv) {
  using namespace kelvara::tool;
  const Args all(argv + 1, argv + argc);
  if (all.empty() || all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
    printUsage(all.empty() ? std::cerr : std::cout);
    return all.empty() ? 2 : 0;
  }
  // Longest command name that prefixes the arguments wins ("cloud sign-in" before "cloud").
  const Command* best = nullptr;
  std::size_t bestWords = 0;
  for (const auto& c : registry()) {
    const auto words = splitWords(c.name);
    if (words.size() <= all.size() && std::equal(words.begin(), words.end(), all.begin()) && words.size() > bestWords) {
      best = &c;
      bestWords = words.size();
    }
  }
  if (best == nullptr) {
    std::cerr << "kelvara-tool: unknown command \"" << all[0] << "\"\n";
    printUsage(std::cerr);
    return 2;
  }
  try {
    return best->run(Args(all.begin() + static_cast<long>(bestWords), all.end()));
  } catch (const UsageError& e) {
    std::cerr << "usage: kelvara-tool " << best->name << " " << best->usage << "\n" << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
