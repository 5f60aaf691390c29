// db migrate: opens (or creates) the application's database exactly as the application does and
// reports what the migrations did.

#include "Platform/Json/Json.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

int migrate(const Args& args) {
  if (!positionals(args, {}).empty()) throw UsageError("db migrate takes no arguments");
  DatabaseManager::OpeningReport report;
  auto queue = DatabaseManager::openDatabase(&report);
  const auto recorded = DatabaseManager::migrator().appliedIdentifiers(*queue);
  platform::Json out = platform::Json::object();
  out["path"] = report.path.string();
  out["applied"] = report.appliedNow;
  out["migrations"] = recorded;
  printJson(platform::json::write(out));
  return 0;
}

KELVARA_TOOL_COMMAND("db migrate", "", migrate);

}  // namespace
}  // namespace kelvara::tool
