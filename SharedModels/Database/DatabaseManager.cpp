#include "SharedModels/Database/DatabaseManager.h"

#include "Platform/Files/Files.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara::DatabaseManager {
namespace {

void migrate(platform::DatabaseQueue& queue, OpeningReport* report) {
  const auto schema = migrator();
  auto applied = schema.migrate(queue);
  // A file written by a newer build keeps its extra migrations; this build runs its own only.
  if (const auto unknown = schema.unknownAppliedIdentifiers(queue); !unknown.empty()) {
    std::string list;
    for (const auto& id : unknown) list += (list.empty() ? "" : ", ") + id;
    KelvaraLog::sharedModels().error("Database records migrations this build does not know: %{public}s", list);
  }
  if (report != nullptr) report->appliedNow = std::move(applied);
}

}  // namespace

std::filesystem::path databasePath() {
  return platform::files::applicationSupportDirectory() / "Kelvara" / "db" / "kelvara.sqlite";
}

std::shared_ptr<platform::DatabaseQueue> openDatabase(OpeningReport* report) {
  const auto path = databasePath();
  // The data folder holds the library, the artifacts and the device's identity: the user's
  // alone. Created so, and one made by an earlier build (0755) is closed too.
  platform::files::createPrivateDirectories(path.parent_path());
  platform::files::restrictToOwner(path.parent_path().parent_path());
  if (report != nullptr) report->path = path;
  KelvaraLog::sharedModels().info("Opening database at %s", path.string());
  auto queue = platform::DatabaseQueue::open(path, platform::DatabaseConfiguration{.foreignKeysEnabled = true});
  migrate(*queue, report);
  return queue;
}

std::shared_ptr<platform::DatabaseQueue> inMemoryDatabase() {
  auto queue = platform::DatabaseQueue::openInMemory(platform::DatabaseConfiguration{.foreignKeysEnabled = true});
  migrate(*queue, nullptr);
  return queue;
}

}  // namespace kelvara::DatabaseManager
