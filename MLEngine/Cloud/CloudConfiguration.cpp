/*
 * Chooses the base URL for the cloud services and supplies the URL helpers around that choice.
 * serviceBaseURL() reads the environment and passes the text through resolveBaseURL(), which
 * relies on isAcceptableBaseURL() and so on parseURL(). The path, host and configured checks go
 * through the same parser, so they agree on where a host begins and ends. Nothing here keeps state
 * between calls.
 */
#include "MLEngine/Cloud/CloudConfiguration.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "SharedModels/KelvaraLog.h"

namespace kelvara::cloud {
namespace {

std::string lowerCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// inet_pton takes only full four-part dotted IPv4 text, so "127.1" does not count as loopback. No
// name is looked up: apart from the literal "localhost", a host name is refused even if it would
// resolve to this machine.
bool isLoopbackHost(std::string_view host) {
  const std::string h = lowerCased(host);
  if (h == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

std::optional<URLParts> parseURL(std::string_view url) {
  const auto schemeEnd = url.find("://");
  // A text that starts with "://" has an empty scheme and is rejected along with one that lacks
  // the separator.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  URLParts parts;
  parts.scheme = lowerCased(url.substr(0, schemeEnd));
  for (char c : parts.scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  for (char c : rest) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;  // blanks and controls
  }
  const auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // The last '@' ends the user information, so "a@b@host" yields "host". Splitting at the first
  // one would put "b@host" into the host that the loopback check sees.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.hasUserInfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  // IPv6 text contains colons itself, so the port is looked for only after the closing bracket:
  // "[::1]:8080" gives host "::1" and port text "8080".
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = std::string(authority.substr(1, close - 1));
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    const auto colon = authority.rfind(':');
    // Without a colon, npos as the length takes the whole authority. A colon with nothing after
    // it, as in "host:", is rejected below.
    parts.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return std::nullopt;
    }
  }
  if (!portText.empty()) {
    // Five digits keep the sum at 99999 or less, so the int cannot overflow before the range
    // check. Leading zeros count towards the length: "00080" gives 80, but "000080" is rejected.
    if (portText.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    parts.port = port;
  }
  const auto queryStart = tail.find_first_of("?#");
  if (queryStart != std::string_view::npos) {
    parts.hasQueryOrFragment = true;
    // Cuts at the first '?' or '#', so "/v1/scan?x=1" leaves the path "/v1/scan" with the flag
    // set.
    tail = tail.substr(0, queryStart);
  }
  parts.path = std::string(tail);
  return parts;
}

bool isAcceptableBaseURL(std::string_view url) {
  const auto parts = parseURL(url);
  if (!parts || parts->host.empty() || parts->hasUserInfo || parts->hasQueryOrFragment) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && isLoopbackHost(parts->host);
}

std::string resolveBaseURL(std::optional<std::string_view> override, bool* refused) {
  if (refused != nullptr) *refused = false;
  // An empty override counts as unset: the built-in URL is used and refused stays false, so
  // nothing is logged for it.
  if (!override || override->empty()) return std::string(kDefaultBaseURL);
  if (isAcceptableBaseURL(*override)) return std::string(*override);
  if (refused != nullptr) *refused = true;
  return std::string(kDefaultBaseURL);
}

std::string serviceBaseURL() {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // std::string.
  const char* value = std::getenv(std::string(kBaseURLEnvironmentVariable).c_str());
  bool refused = false;
  std::string url = resolveBaseURL(value ? std::optional<std::string_view>(value) : std::nullopt, &refused);
  if (refused) {
    // The refused text itself is not logged: it may hold credentials.
    KelvaraLog::mlEngine().error("Ignoring %{public}s: only https, or http to a loopback address, is accepted",
               std::string(kBaseURLEnvironmentVariable));
  }
  return url;
}

std::string appendingPath(std::string_view baseURL, std::string_view path) {
  std::string out(baseURL);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (out.empty() || out.back() != '/') out += '/';
  out += path;
  return out;
}

std::string pathOf(std::string_view url) {
  const auto parts = parseURL(url);
  return parts ? parts->path : std::string();
}

std::string hostOf(std::string_view url) {
  const auto parts = parseURL(url);
  return parts ? parts->host : std::string();
}

bool isConfiguredBaseURL(std::string_view baseURL) {
  // Text that does not parse yields an empty host here, so it reads as not configured.
  const std::string host = lowerCased(hostOf(baseURL));
  return !host.empty() && host.find("placeholder") == std::string::npos;
}

std::string applicationVersion() {
#ifdef KELVARA_APP_VERSION
  const std::string_view version = KELVARA_APP_VERSION;
  if (!version.empty()) return std::string(version);
#endif
  return "unknown";
}

}  // namespace kelvara::cloud
