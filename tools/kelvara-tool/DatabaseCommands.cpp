// db migrate: opens (or creates) the application's database exactly as the application does and
// reports what the migrations did.

#include "SharedModels/Database/DatabaseManager.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"

namespace kelvara::tool {
namespace {

int migrate(const Invocation&) {
  DatabaseManager::OpeningReport report;
  auto queue = DatabaseManager::openDatabase(&report);
  printJson({{"path", platform::files::displayPath(report.path)},
             {"applied", report.appliedNow},
             {"migrations", DatabaseManager::migrator().appliedIdentifiers(*queue)}});
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "db migrate",
    .summary = "Open or create the application's database and apply the pending migrations",
    .parameters = {},
    .output = R"({"path": database file, "applied": [migrations applied now], "migrations": [all applied]})",
    .run = migrate,
});

}  // namespace
}  // namespace kelvara::tool
