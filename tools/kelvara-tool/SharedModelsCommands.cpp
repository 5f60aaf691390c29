// Commands over the shared domain model.

#include <string>

#include "Platform/Json/Json.h"
#include "SharedModels/Library/CreditPricing.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

// A finite, non-negative decimal number and nothing else (no blanks, no sign "+", no "nan").
double parseSeconds(const std::string& text) {
  const auto value = wholeNumber<double>(text);
  if (!value) throw UsageError("seconds must be a number, got \"" + text + "\"");
  if (*value < 0) throw UsageError("seconds must not be negative, got \"" + text + "\"");
  return *value == 0 ? 0.0 : *value;  // "-0" is zero
}

// {"credits":N,"seconds":S}: the credit price of analysing a video of that duration.
int creditsCommand(const Args& args) {
  const Args rest = positionals(args, {});
  if (rest.size() != 1 || rest.size() != args.size()) throw UsageError("expected exactly one argument: the duration in seconds");
  const double seconds = parseSeconds(rest[0]);
  const platform::Json out = {{"credits", CreditPricing::credits(seconds)}, {"seconds", seconds}};
  printJson(platform::json::write(out));
  return 0;
}

KELVARA_TOOL_COMMAND("credits", "<seconds>", creditsCommand);

}  // namespace
}  // namespace kelvara::tool
