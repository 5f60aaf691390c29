/*
 * Stores, finds and deletes secrets through libsecret's blocking calls. read(), save() and
 * remove() each take the instance mutex and then call connect(); read() and remove() go on through
 * search(), while save() looks up the default collection and creates the item there. GLib errors
 * become kinds in kindFor(), and callers then replace a kind that makes no sense for their
 * operation. Small wrapper structs release the GLib objects on every return path, so the early
 * returns need no cleanup of their own.
 */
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
  // Static, because callers get a pointer to it. The entry with the null name ends the attribute
  // list, so a new attribute goes before it.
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
  // GLib expects the error to be null when a call starts, so each call gets a new GErrorPtr.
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
  // Lets connect() return its service by value. The source is emptied so that the reference is
  // dropped once.
  GObjectPtr(GObjectPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr& operator=(GObjectPtr&&) = delete;
  explicit operator bool() const { return ptr != nullptr; }
};

struct ItemList {
  GList* list = nullptr;
  // Drops the reference on each item and then frees the list. A null list is GLib's empty list, so
  // a search without matches needs no special case.
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct Attributes {
  GHashTable* table;
  // The table is created without destroy functions, so releasing it leaves the borrowed strings
  // alone.
  explicit Attributes(const ItemKey& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    // The table borrows the strings; key outlives it.
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(key.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

using Kind = KeychainError::Kind;

// Tells whether an error means that no keyring could be reached. The error must not be null, and
// its domain is tested first because code numbers have a meaning only within their domain.
bool isUnavailableError(const GError* error) {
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
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_NO_REPLY:
        return true;
      default:
        return false;
    }
  }
  // Failing to reach the bus at all (no address, no autolaunch) is an I/O error; a dismissed
  // prompt is the one I/O error that is a refusal.
  return error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED;
}

Kind kindFor(const GError* error) {
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED: return Kind::locked;
      case SECRET_ERROR_NO_SUCH_OBJECT: return Kind::itemNotFound;
      case SECRET_ERROR_PROTOCOL:
      case SECRET_ERROR_INVALID_FILE_FORMAT: return Kind::unexpectedData;
      default: return Kind::failed;
    }
  }
  // This refusal and the cancelled one below need their own checks: isUnavailableError() answers
  // false for both, so they would end up as failed.
  if (error->domain == G_DBUS_ERROR &&
      (error->code == G_DBUS_ERROR_ACCESS_DENIED || error->code == G_DBUS_ERROR_AUTH_FAILED)) {
    return Kind::denied;
  }
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return Kind::denied;
  if (isUnavailableError(error)) return Kind::serviceUnavailable;
  return Kind::failed;
}

KeychainError errorFor(const GError* error) {
  // A call can fail without filling in an error; that counts as failed.
  return KeychainError(error ? kindFor(error) : Kind::failed);
}

ReadResult readFailure(Kind kind) { return {std::nullopt, KeychainError(kind)}; }

void logFailure(std::string_view operation, const GErrorPtr& error) {
  log().debug("Keychain: %{public}s failed: %{public}s", std::string(operation), error.message());
}

// The connected service, or null with `failure` set (and the reason logged) when none is
// reachable.
GObjectPtr<SecretService> connect(std::optional<KeychainError>& failure) {
  GErrorPtr error;
  GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service) {
    // Whatever stopped the connection, there is no keyring to use; a refusal stays one.
    const Kind kind = error.error ? kindFor(error.error) : Kind::serviceUnavailable;
    // Other kinds are folded into serviceUnavailable here. A protocol error, for example, is
    // unexpectedData to kindFor(), but during connecting there is no item it could describe.
    failure = KeychainError(kind == Kind::denied ? Kind::denied : Kind::serviceUnavailable);
    log().debug("Keychain: no Secret Service reachable: %{public}s", error.message());
  }
  return service;
}

// Items matching key; on failure returns the error.
std::optional<KeychainError> search(SecretService* service, const ItemKey& key, bool loadSecrets, ItemList& out) {
  Attributes attributes(key);
  GErrorPtr error;
  // SECRET_SEARCH_ALL asks for every match instead of just the first, which remove() needs to
  // delete them all. The unlock flag is left out so that a search never opens a locked keyring.
  // Secrets are loaded only for read().
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  out.list = secret_service_search_sync(service, schema(), attributes.table, flags, nullptr, error.out());
  // The error decides, not the list: a null list is also the normal result when nothing matches.
  if (error.error) {
    logFailure("search", error);
    return errorFor(error.error);
  }
  return std::nullopt;
}

}  // namespace

// The static is initialised once, even when threads race to the first call. The mutex belongs to
// the instance, so calls are serialised only among users of the same one.
std::shared_ptr<SecretServiceKeychain> SecretServiceKeychain::shared() {
  static const auto instance = std::make_shared<SecretServiceKeychain>();
  return instance;
}

std::shared_ptr<Keychain> defaultKeychain() { return SecretServiceKeychain::shared(); }

bool SecretServiceKeychain::isUsable() {
  std::optional<KeychainError> failure;
  auto service = connect(failure);
  if (!service) return false;
  GErrorPtr error;
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(service.ptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  // A null collection covers both a failed lookup and a missing default alias; either way save()
  // could not work.
  return collection && !secret_collection_get_locked(collection.ptr);
}

ReadResult SecretServiceKeychain::read(const ItemKey& key) const {
  std::lock_guard lock(mutex_);
  std::optional<KeychainError> failure;
  auto service = connect(failure);
  if (!service) return {std::nullopt, failure};
  ItemList items;
  if (auto error = search(service.ptr, key, true, items)) return {std::nullopt, error};
  if (items.list == nullptr) return readFailure(Kind::itemNotFound);

  // Several items can match, for example in different keyrings. The first unlocked one with a
  // secret wins, so a locked match ahead of it does not hide it; the flags remember why the others
  // were passed over.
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
    // Copied before the unref below, because the bytes belong to the value. The explicit length
    // keeps embedded NUL bytes.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return {std::move(secret), std::nullopt};
  }
  // Comes before the locked case: with one locked match and one unlocked match without a secret,
  // the result is unexpectedData.
  if (sawUnlockedWithoutSecret) return readFailure(Kind::unexpectedData);
  if (sawLocked) {
    log().debug("Keychain: item is in a locked keyring; not read until the keyring is unlocked");
    return readFailure(Kind::locked);
  }
  return readFailure(Kind::itemNotFound);
}

WriteResult SecretServiceKeychain::save(const ItemKey& key, std::string_view secret, std::string_view label) {
  std::lock_guard lock(mutex_);
  std::optional<KeychainError> failure;
  auto service = connect(failure);
  if (!service) return failure;

  GErrorPtr aliasError;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.ptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, aliasError.out()));
  if (!collection) {
    if (aliasError.error) {
      logFailure("finding the default keyring", aliasError);
      const Kind kind = kindFor(aliasError.error);
      // itemNotFound is meant for reads, so a default keyring that cannot be found is reported as
      // serviceUnavailable.
      return KeychainError(kind == Kind::itemNotFound ? Kind::serviceUnavailable : kind);
    }
    log().debug("Keychain: the Secret Service has no default keyring");
    return KeychainError(Kind::serviceUnavailable);
  }
  // Checked before anything is created, so a locked keyring is reported without attempting the
  // write.
  if (secret_collection_get_locked(collection.ptr)) {
    log().debug("Keychain: the default keyring is locked; not saving");
    return KeychainError(Kind::locked);
  }

  Attributes attributes(key);
  // An empty label with service "s" and account "a" gives "s (a)".
  const std::string itemLabel = label.empty() ? key.service + " (" + key.account + ")" : std::string(label);
  // The size is passed explicitly, so a secret with NUL bytes is stored whole. The value takes its
  // own copy of the bytes.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GErrorPtr error;
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.ptr, schema(), attributes.table, itemLabel.c_str(), value,
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
  // The create call has finished, so the value is released here once for both success and failure.
  secret_value_unref(value);
  if (!item) {
    logFailure("save", error);
    if (!error.error) return KeychainError(Kind::failed);
    const Kind kind = kindFor(error.error);
    // An object that vanished during the write is not a missing item to the caller, so it becomes
    // failed.
    return KeychainError(kind == Kind::itemNotFound ? Kind::failed : kind);
  }
  return std::nullopt;
}

WriteResult SecretServiceKeychain::remove(const ItemKey& key) {
  std::lock_guard lock(mutex_);
  std::optional<KeychainError> failure;
  auto service = connect(failure);
  if (!service) return failure;
  ItemList items;
  if (auto error = search(service.ptr, key, false, items)) return error;
  // Stays empty, meaning success, when nothing matched. A failed delete does not stop the loop: if
  // the second of three items is refused, the third is still tried and the call returns denied. A
  // later failure overwrites an earlier one.
  WriteResult result;
  for (GList* l = items.list; l != nullptr; l = l->next) {
    GErrorPtr error;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, error.out())) {
      logFailure("delete", error);
      if (!error.error) {
        result = KeychainError(Kind::failed);
      } else if (kindFor(error.error) != Kind::itemNotFound) {
        result = errorFor(error.error);
      }
    }
  }
  return result;
}

}  // namespace kelvara::platform::keychain
