/*
 * Turns the words of a command line into checked, typed values, and builds usage and help texts
 * from the same parameter descriptions. Commands are added to one process-wide list and handed out
 * as pointers sorted by name. Parsing sorts the words into options and positional arguments,
 * matches the latter in declared order, then fills in defaults; the resulting Invocation holds
 * values by parameter name. Mistakes of the user throw UsageError, while a default that does not
 * parse is a logic_error.
 */
#include "tools/kelvara-tool/Command.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

std::vector<std::unique_ptr<Command>>& registry() {
  // A function-local static is built on first use, so commands can register during static
  // initialisation in whatever order that happens. The unique_ptr keeps each Command at a fixed
  // address while the vector grows, which the pointers from registeredCommands rely on.
  static std::vector<std::unique_ptr<Command>> commands;
  return commands;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// "--name", "--name=value" and "-x" are option words; "-", "-5" and "-.5" are arguments.
bool isOptionWord(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  if (word[1] == '-') return word.size() > 2;
  // The cast is needed because isdigit is undefined for negative char values, which bytes of
  // non-ASCII text can be.
  return !(std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

std::string describe(const Parameter& p) {
  std::vector<std::string> notes;
  // The plain text form is left out as it tells the reader nothing. For analyze, --until reads
  // "the last pass to run (one of ingest, transcribe, discover or evaluate; default evaluate)".
  if (p.kind != Parameter::Kind::flag && p.type.form != "a text") notes.push_back(p.type.form);
  if (p.kind == Parameter::Kind::option && p.isRequired) notes.emplace_back("required");
  if (p.defaultText) notes.push_back("default " + *p.defaultText);
  std::string out = p.help;
  if (!notes.empty()) {
    out += " (";
    for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? "; " : "") + notes[i];
    out += ")";
  }
  return out;
}

}  // namespace

bool registerCommand(Command command) {
  registry().push_back(std::make_unique<Command>(std::move(command)));
  return true;
}

std::vector<const Command*> registeredCommands() {
  std::vector<const Command*> out;
  for (const auto& c : registry()) out.push_back(c.get());
  // Sorted because registration order depends on static initialisation across source files.
  std::sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
  return out;
}

bool asksForHelp(const std::vector<std::string>& words) {
  // Looks at raw words without knowing which are option values, so "--code -h" asks for help.
  // After "--" the words are plain arguments, so "-- --help" does not.
  for (const auto& w : words) {
    if (w == "--") return false;
    if (w == "--help" || w == "-h") return true;
  }
  return false;
}

std::string Command::usage() const {
  std::string out = "kelvara-tool " + name;
  for (const auto& p : parameters) {
    if (p.kind == Parameter::Kind::argument) out += " " + p.synopsis();
  }
  for (const auto& p : parameters) {
    if (p.kind == Parameter::Kind::argument) continue;
    out += p.isRequired ? " " + p.synopsis() : " [" + p.synopsis() + "]";
  }
  return out;
}

std::string Command::help() const {
  std::ostringstream out;
  out << "usage: " << usage() << "\n\n" << summary << "\n";
  // The width covers every row printed below, --help included; otherwise the unsigned subtraction
  // in row would wrap around.
  std::size_t width = std::string("--help").size();
  for (const auto& p : parameters) width = std::max(width, p.synopsis().size());
  auto row = [&](const std::string& left, const std::string& right) {
    out << "  " << left << std::string(width - left.size() + 3, ' ') << right << "\n";
  };
  out << "\n";
  for (const auto& p : parameters) row(p.synopsis(), describe(p));
  row("--help", "show this help and do nothing else");
  out << "\nprints: " << output << "\n";
  out << "Output form, errors and exit status: kelvara-tool --help\n";
  return out.str();
}

Invocation Command::parse(const std::vector<std::string>& words) const {
  std::map<std::string, std::any> values;
  std::vector<std::string> given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !isOptionWord(word)) {
      given.push_back(word);
      continue;
    }
    const auto eq = word.find('=');
    // Without "=", eq is npos and substr returns the whole word; "--clips=5" gives the key
    // "--clips".
    const std::string key = word.substr(0, eq);
    const auto p = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& candidate) {
      return candidate.kind != Parameter::Kind::argument && candidate.name == key;
    });
    if (p == parameters.end()) throw UsageError("unknown option " + quoted(key) + " for " + quoted(name));
    // Until the loop ends, values holds options and flags only, so a hit here means a repeat.
    if (values.count(key)) throw UsageError("option " + quoted(key) + " is given twice for " + quoted(name));
    if (p->kind == Parameter::Kind::flag) {
      if (eq != std::string::npos) throw UsageError("option " + quoted(key) + " for " + quoted(name) + " takes no value");
      values[key] = true;
      continue;
    }
    std::string text;
    // "--code=" passes an empty text to the parser. Without "=", the next word is taken unless it
    // starts with "--" and is longer: "--clips -5" hands over "-5", while "--clips --progress"
    // lacks a value. A value that begins with "--" needs the "=" form.
    if (eq != std::string::npos) {
      text = word.substr(eq + 1);
    } else if (i + 1 < words.size() && !(words[i + 1].starts_with("--") && words[i + 1].size() > 2)) {
      text = words[++i];
    } else {
      throw UsageError("option " + quoted(key) + " for " + quoted(name) + " needs a value: " + p->valueName + ", " +
                       p->type.form);
    }
    std::any value = p->type.parse(text);
    if (!value.has_value()) {
      throw UsageError("option " + quoted(key) + " for " + quoted(name) + " expects " + p->type.form + ", got " + quoted(text));
    }
    values[key] = std::move(value);
  }

  // With one declared argument, as in "analyze a.mp4 b.mp4", the first word fills video and the
  // second is refused as unexpected.
  std::size_t next = 0;
  for (const auto& p : parameters) {
    if (p.kind != Parameter::Kind::argument) continue;
    if (next == given.size()) throw UsageError("missing argument " + p.valueName + " for " + quoted(name));
    std::any value = p.type.parse(given[next]);
    if (!value.has_value()) {
      throw UsageError("argument " + p.valueName + " for " + quoted(name) + " expects " + p.type.form + ", got " +
                       quoted(given[next]));
    }
    values[p.name] = std::move(value);
    ++next;
  }
  if (next < given.size()) throw UsageError("unexpected argument " + quoted(given[next]) + " for " + quoted(name));

  for (const auto& p : parameters) {
    // Flags are skipped, so one that was not given has no entry at all.
    if (p.kind != Parameter::Kind::option || values.count(p.name)) continue;
    if (p.isRequired) throw UsageError("missing option " + p.synopsis() + " for " + quoted(name));
    if (p.defaultText) {
      std::any value = p.type.parse(*p.defaultText);
      if (!value.has_value()) throw std::logic_error(name + ": the default of " + p.name + " does not parse");
      values[p.name] = std::move(value);
    }
  }
  return Invocation(name, std::move(values));
}

}  // namespace kelvara::tool
