#pragma once
// Where the cloud services live, and the small URL rules both cloud clients share.
//
// The application has one built-in base URL. Until a real service is configured it names a
// host containing "placeholder", which the clients' isConfigured rule reads as "no service":
// cloud features are then off and nothing is sent. The environment variable
// KELVARA_CLOUD_BASE_URL overrides it (tests, the offline demo against tools/cloud-standin);
// the override is accepted only for https, or for plain http to a loopback address
// (127.0.0.0/8, ::1, localhost), so a session token can never travel in the clear to another
// machine. A refused override is logged (without its text) and the built-in URL is used.

#include <optional>
#include <string>
#include <string_view>

namespace kelvara::cloud {

/// The built-in base URL of the cloud services.
inline constexpr std::string_view kDefaultBaseURL = "https://cloud.placeholder.kelvara.invalid/";

/// Name of the environment variable that overrides the base URL.
inline constexpr std::string_view kBaseURLEnvironmentVariable = "KELVARA_CLOUD_BASE_URL";

/// The base URL to build the clients with: the override when it is acceptable, else the
/// built-in URL. Reads the environment on every call; thread-safe.
std::string serviceBaseURL();

/// Pure form of the rule above: the override text (nullopt = variable unset) to the base URL.
/// `refused` is set when an override was given but not accepted.
std::string resolveBaseURL(std::optional<std::string_view> override, bool* refused = nullptr);

/// Whether an override text is acceptable: an absolute https URL, or an http URL whose host
/// is a loopback address, with a host, no user name or password, no query or fragment, and a
/// valid port when one is given.
bool isAcceptableBaseURL(std::string_view url);

/// The pieces of an absolute http(s) URL that the clients need.
struct URLParts {
  std::string scheme;  ///< lower case
  std::string host;    ///< as written, IPv6 without brackets; may be empty
  std::optional<int> port;
  std::string path;    ///< "" or starting with "/"
  bool hasUserInfo = false;
  bool hasQueryOrFragment = false;
};
/// nullopt when the text is not an absolute URL of the form scheme://authority[/path].
std::optional<URLParts> parseURL(std::string_view url);

/// The base URL with `path` ("v1/scan") appended as path components: "https://h/api" and
/// "https://h/api/" both give "https://h/api/v1/scan".
std::string appendingPath(std::string_view baseURL, std::string_view path);

/// The path part of a URL, as the clients log it ("/v1/scan").
std::string pathOf(std::string_view url);

/// The host of a URL ("" when it has none or is not a URL).
std::string hostOf(std::string_view url);

/// The clients' isConfigured rule: a base URL names a usable service unless its host is empty
/// or contains "placeholder" (any letter case).
bool isConfiguredBaseURL(std::string_view baseURL);

/// The application's short version string for "X-App-Version", or "unknown".
std::string applicationVersion();

}  // namespace kelvara::cloud
