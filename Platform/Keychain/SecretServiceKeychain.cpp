#include "Platform/Keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <string>

#include "Platform/Log/Log.h"

namespace kelvara::platform::keychain {
namespace {

const Logger& log() {
  static const Logger logger("com.kelvaraworks", "Keychain");
  return logger;
}

const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.kelvaraworks.Password",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &value;
}

// Owning wrappers for the GLib objects used here.
struct GErrorPtr {
  GError* error = nullptr;
  ~GErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  std::string message() const { return error && error->message ? error->message : "unknown error"; }
};

template <class T>
struct GObjectPtr {
  T* ptr = nullptr;
  explicit GObjectPtr(T* p = nullptr) : ptr(p) {}
  ~GObjectPtr() {
    if (ptr) g_object_unref(ptr);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr& operator=(GObjectPtr&&) = delete;
  explicit operator bool() const { return ptr != nullptr; }
};

struct ItemList {
  GList* list = nullptr;
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct Attributes {
  GHashTable* table;
  explicit Attributes(const ItemKey& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    // The table borrows the strings; key outlives it.
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(key.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

bool isUnavailableError(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_ADDRESS_IN_USE:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
        return true;
      default:
        return false;
    }
  }
  // Failing to reach the bus at all (no address, no autolaunch) is an I/O error.
  return error->domain == G_IO_ERROR;
}

Status statusFor(const GError* error) {
  if (error == nullptr) return Status::success;
  if (error->domain == SECRET_ERROR) {
    if (error->code == SECRET_ERROR_IS_LOCKED) return Status::interactionNotAllowed;
    if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return Status::itemNotFound;
  }
  if (isUnavailableError(error)) return Status::notAvailable;
  return Status::internalError;
}

void logFailure(std::string_view operation, const GErrorPtr& error) {
  log().debug("Keychain: %{public}s failed: %{public}s", std::string(operation), error.message());
}

// The connected service, or null (with the reason logged) when none is reachable.
GObjectPtr<SecretService> connect(Status& status) {
  GErrorPtr error;
  GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service) {
    status = error.error ? statusFor(error.error) : Status::notAvailable;
    if (status == Status::internalError) status = Status::notAvailable;
    log().debug("Keychain: no Secret Service reachable: %{public}s", error.message());
  }
  return service;
}

// Items matching key; on failure returns false and sets status.
bool search(SecretService* service, const ItemKey& key, bool loadSecrets, ItemList& out, Status& status) {
  Attributes attributes(key);
  GErrorPtr error;
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  out.list = secret_service_search_sync(service, schema(), attributes.table, flags, nullptr, error.out());
  if (error.error) {
    status = statusFor(error.error);
    logFailure("search", error);
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<SecretServiceKeychain> SecretServiceKeychain::shared() {
  static const auto instance = std::make_shared<SecretServiceKeychain>();
  return instance;
}

std::shared_ptr<Keychain> defaultKeychain() { return SecretServiceKeychain::shared(); }

bool SecretServiceKeychain::isUsable() {
  Status status = Status::success;
  auto service = connect(status);
  if (!service) return false;
  GErrorPtr error;
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(service.ptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  return collection && !secret_collection_get_locked(collection.ptr);
}

ReadResult SecretServiceKeychain::read(const ItemKey& key) const {
  std::lock_guard lock(mutex_);
  Status status = Status::success;
  auto service = connect(status);
  if (!service) return {status, std::nullopt};
  ItemList items;
  if (!search(service.ptr, key, true, items, status)) return {status, std::nullopt};
  if (items.list == nullptr) return {Status::itemNotFound, std::nullopt};

  bool sawLocked = false;
  bool sawUnlockedWithoutSecret = false;
  for (GList* l = items.list; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) {
      sawLocked = true;
      continue;
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) {
      sawUnlockedWithoutSecret = true;
      continue;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return {Status::success, std::move(secret)};
  }
  if (sawUnlockedWithoutSecret) return {Status::success, std::nullopt};
  if (sawLocked) {
    log().debug("Keychain: item is in a locked keyring; not read (interaction not allowed) until the keyring is unlocked");
    return {Status::interactionNotAllowed, std::nullopt};
  }
  return {Status::itemNotFound, std::nullopt};
}

Status SecretServiceKeychain::save(const ItemKey& key, std::string_view secret, std::string_view label) {
  std::lock_guard lock(mutex_);
  Status status = Status::success;
  auto service = connect(status);
  if (!service) return status;

  GErrorPtr aliasError;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.ptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, aliasError.out()));
  if (!collection) {
    if (aliasError.error) {
      logFailure("finding the default keyring", aliasError);
      const Status s = statusFor(aliasError.error);
      return s == Status::itemNotFound ? Status::notAvailable : s;
    }
    log().debug("Keychain: the Secret Service has no default keyring");
    return Status::notAvailable;
  }
  if (secret_collection_get_locked(collection.ptr)) {
    log().debug("Keychain: the default keyring is locked; not saving");
    return Status::interactionNotAllowed;
  }

  Attributes attributes(key);
  const std::string itemLabel = label.empty() ? key.service + " (" + key.account + ")" : std::string(label);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GErrorPtr error;
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.ptr, schema(), attributes.table, itemLabel.c_str(), value,
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
  secret_value_unref(value);
  if (!item) {
    logFailure("save", error);
    const Status s = statusFor(error.error);
    return s == Status::success || s == Status::itemNotFound ? Status::internalError : s;
  }
  return Status::success;
}

Status SecretServiceKeychain::remove(const ItemKey& key) {
  std::lock_guard lock(mutex_);
  Status status = Status::success;
  auto service = connect(status);
  if (!service) return status;
  ItemList items;
  if (!search(service.ptr, key, false, items, status)) return status;
  Status result = Status::success;
  for (GList* l = items.list; l != nullptr; l = l->next) {
    GErrorPtr error;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, error.out())) {
      logFailure("delete", error);
      const Status s = statusFor(error.error);
      if (s != Status::itemNotFound) result = s;
    }
  }
  return result;
}

}  // namespace kelvara::platform::keychain
