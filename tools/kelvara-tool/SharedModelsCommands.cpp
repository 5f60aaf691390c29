// Commands over the shared domain model.

#include "SharedModels/Library/CreditPricing.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"

namespace kelvara::tool {
namespace {

// Gets its duration already checked: the seconds() parser registered below rejects negative,
// non-finite or malformed text and stores a double, the type asked for here. The price itself
// comes from CreditPricing; the duration is echoed beside it.
int creditsCommand(const Invocation& in) {
  const double seconds = in.get<double>("seconds");
  printJson({{"credits", CreditPricing::credits(seconds)}, {"seconds", seconds}});
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "credits",
    .summary = "The credit price of analysing a video of that duration",
    .parameters = {argument("seconds", "the video's duration", seconds())},
    .output = R"({"credits": N, "seconds": S})",
    .run = creditsCommand,
});

}  // namespace
}  // namespace kelvara::tool
