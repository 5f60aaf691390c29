/*
 * Drives a throw-away Secret Service collection over the session bus. The constructor opens a
 * plain session, then has the daemon create a collection under a fixed master password; State
 * keeps both object paths for the later calls. Locking, unlocking, the lock query and deletion are
 * raw D-Bus calls on that connection, while addItem goes through libsecret and finds the same
 * collection by its path. A refused call becomes a std::runtime_error, except in the destructor,
 * which ignores it.
 */
#include "Platform/Keychain/tests/KeyringTestSupport.h"

// The collection-by-path constructor is in libsecret's "unstable" (but long-standing) API.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace kelvara::testing {
namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kInternal = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";
constexpr std::string_view kMaster = "scratch-master";

// The static object outlives each call, so the returned pointer stays valid. The entry with a null
// name ends the attribute list. With SECRET_SCHEMA_NONE libsecret also matches on the schema name,
// so a lookup under another name misses these items.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.kelvaraworks.Password",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &value;
}

// Takes ownership of the error, which may be null. The message is copied before g_error_free,
// since it lives inside the error.
[[noreturn]] void fail(const std::string& what, GError* error) {
  std::string message = what + ": " + (error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  throw std::runtime_error(message);
}

// Blocks for at most 10,000 ms and throws on an error reply, so the result is non-null and the
// caller must unref it. Floating args are consumed by the call.
GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kServiceName, path, interface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  if (reply == nullptr) fail(std::string("D-Bus ") + method, error);
  return reply;
}

}  // namespace

struct ScratchCollection::State {
  GDBusConnection* bus = nullptr;
  std::string sessionPath;
  std::string collectionPath;

  // Builds the Secret Service's secret structure: session, parameters, value, content type. A
  // plain session has no cipher parameters, so that array is empty and the password bytes go as
  // they are. The session path must be set first. The result is floating, and the "@" in the
  // callers' formats takes it over.
  GVariant* masterSecret() const {
    GVariant* empty = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kMaster.data(), kMaster.size(), 1);
    return g_variant_new("(o@ay@ays)", sessionPath.c_str(), empty, bytes, "text/plain");
  }
};

ScratchCollection::ScratchCollection() : state_(std::make_unique<State>()) {
  GError* error = nullptr;
  state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (state_->bus == nullptr) fail("session bus", error);

  GVariant* opened = call(state_->bus, kServicePath, "org.freedesktop.Secret.Service", "OpenSession",
                          g_variant_new("(sv)", "plain", g_variant_new_string("")));
  const gchar* session = nullptr;
  // The "&" borrows the path from the reply, so it has to be copied into the std::string before
  // the unref. The null skips the variant in front of it.
  g_variant_get(opened, "(v&o)", nullptr, &session);
  state_->sessionPath = session;
  g_variant_unref(opened);

  static std::atomic<int> counter{0};
  // The pid separates concurrent test processes and the counter separates collections within one:
  // process 4242 gets kelvara-scratch-4242-0, then kelvara-scratch-4242-1.
  const std::string label = "kelvara-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label", g_variant_new_string(label.c_str()));
  GVariant* created = call(state_->bus, kServicePath, kInternal, "CreateWithMasterPassword",
                           g_variant_new("(a{sv}@(oayays))", &properties, state_->masterSecret()));
  const gchar* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  state_->collectionPath = path;
  g_variant_unref(created);
}

ScratchCollection::~ScratchCollection() {
  if (!state_->collectionPath.empty()) {
    GError* error = nullptr;
    // Bypasses call(), because that throws and an exception leaving a destructor ends the process.
    GVariant* reply = g_dbus_connection_call_sync(state_->bus, kServiceName, state_->collectionPath.c_str(),
                                                  "org.freedesktop.Secret.Collection", "Delete", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
  }
  if (state_->bus) g_object_unref(state_->bus);
}

void ScratchCollection::addItem(const std::string& service, const std::string& account, std::string_view secret) {
  GError* error = nullptr;
  SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secretService == nullptr) fail("secret service", error);
  SecretCollection* collection = secret_collection_new_for_dbus_path_sync(
      secretService, state_->collectionPath.c_str(), SECRET_COLLECTION_NONE, nullptr, &error);
  g_object_unref(secretService);
  if (collection == nullptr) fail("collection", error);
  // The table has no destroy functions and only borrows its strings, so service and account must
  // stay alive until the item is created. An item with the same attributes is replaced.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  SecretItem* item = secret_item_create_sync(collection, schema(), attributes, "scratch item", value,
                                             SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
  // Everything is released before the result is checked, because fail() throws and would skip any
  // cleanup after it.
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(collection);
  if (item == nullptr) fail("create item", error);
  g_object_unref(item);
}

// Only a D-Bus error throws here; the reply's contents are not examined, so isLocked() is the way
// to confirm the state.
void ScratchCollection::lock() {
  GVariantBuilder objects;
  g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
  g_variant_builder_add(&objects, "o", state_->collectionPath.c_str());
  g_variant_unref(call(state_->bus, kServicePath, "org.freedesktop.Secret.Service", "Lock", g_variant_new("(ao)", &objects)));
}

void ScratchCollection::unlock() {
  // Creation and unlocking both take the password from masterSecret(), so the two cannot drift
  // apart.
  g_variant_unref(call(state_->bus, kServicePath, kInternal, "UnlockWithMasterPassword",
                       g_variant_new("(o@(oayays))", state_->collectionPath.c_str(), state_->masterSecret())));
}

bool ScratchCollection::isLocked() const {
  GVariant* reply = call(state_->bus, state_->collectionPath.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
  GVariant* inner = nullptr;
  // Properties.Get wraps its result in a variant. Unpacking gives a new reference to the inner
  // value, hence two unrefs. The daemon is asked on each call; nothing is cached.
  g_variant_get(reply, "(v)", &inner);
  const bool locked = g_variant_get_boolean(inner);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return locked;
}

}  // namespace kelvara::testing
