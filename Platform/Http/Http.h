#pragma once
// Blocking HTTP(S) requests over libcurl, one ephemeral session per call.
//
// Every send() builds a fresh transfer (its own curl easy handle and connection; no cookie
// jar, cache, connection pool or credentials shared with any other call) and tears it down
// before returning, so each call is what the cloud clients call "a new ephemeral session".
//
// Guarantees:
//  - TLS peer and host verification are always on; there is no switch to turn them off.
//  - Only http and https URLs are accepted. Redirects are never followed (a 3xx is returned).
//  - Headers are sent in the given order, exactly as given. libcurl's own defaults that the
//    caller did not ask for are suppressed: no "Expect: 100-continue", and a request without a
//    "Content-Type" header is sent without one (curl would otherwise add a form type to POST).
//  - The response body is returned byte-exact (no decoding of any kind, no decompression).
//  - Nothing is logged: neither bodies, nor headers, nor URLs.
//
// Time limits (all optional; zero means "none"), each measured from the start of the call:
//  - requestTimeout: the idle limit. The call fails with Kind::timedOut when no byte has been
//    sent or received (including while connecting) for this long.
//  - resourceTimeout: the total limit. The call fails with Kind::timedOut when it has not
//    completed within this time.
//  - watchdog: an independent deadline on the continuous clock (it keeps counting through
//    suspend). When it passes the call fails with Kind::deadlineExceeded, so a caller can
//    tell its own bound from the transport's limits.
//
// Cancellation: when the task that calls send() is cancelled (Platform/Concurrency), the
// transfer ends within a few milliseconds and send() throws kelvara::CancellationError. A call
// made while the task is already cancelled sends nothing.
//
// Thread safety: send() may be called from any number of threads at once; calls share nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform::http {

/// An ordered list of header fields. Lookup by name ignores ASCII letter case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : fields_(fields) {}

  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  /// The value of the first field with this name (any letter case), if any.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

/// Case-insensitive ASCII comparison of two header names.
bool headerNameEquals(std::string_view a, std::string_view b);

struct Request {
  std::string method = "GET";  ///< "GET", "POST", "DELETE", … (upper case, sent as is)
  std::string url;             ///< absolute http:// or https:// URL
  Headers headers;             ///< sent in this order
  std::string body;            ///< bytes; sent when non-empty, and always for POST/PUT/PATCH
  std::chrono::milliseconds requestTimeout{60'000};  ///< idle limit; 0 = none
  std::chrono::milliseconds resourceTimeout{0};      ///< total limit; 0 = none
  std::optional<std::chrono::milliseconds> watchdog;  ///< see the header comment
  std::size_t maxResponseBytes = 0;  ///< body size limit; 0 = none (then Kind::responseTooLarge)
};

struct Response {
  long status = 0;   ///< the final HTTP status code
  Headers headers;   ///< the final response's header fields, values trimmed of surrounding blanks
  std::string body;  ///< the body bytes, exactly as received
};

/// A transfer that did not produce an HTTP response. localizedDescription() is the kind's
/// sentence ("The request timed out."); what() adds the transport's detail, for logs.
class HttpError : public LocalizedError {
 public:
  enum class Kind {
    timedOut,           ///< the idle or total limit passed
    deadlineExceeded,   ///< the caller's watchdog passed
    cannotConnect,      ///< name resolution or connection refused / unreachable
    connectionLost,     ///< the peer closed or reset the connection before a full response
    tlsFailure,         ///< handshake failure or a certificate that does not verify
    badURL,             ///< malformed URL or a scheme other than http/https
    badServerResponse,  ///< the peer answered with something that is not HTTP
    responseTooLarge,   ///< the body grew past Request::maxResponseBytes
    other,              ///< anything else the transport reports
  };

  HttpError(Kind kind, std::string detail);

  Kind kind() const { return kind_; }
  /// The transport's own description (it may name the host; never a path, header or body).
  const std::string& detail() const { return detail_; }
  std::string localizedDescription() const override;
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Kind kind_;
  std::string detail_;
  std::string message_;
};

std::string_view toString(HttpError::Kind kind);

/// Performs one request and returns the response, whatever its status.
/// Throws HttpError when there is no HTTP response, kelvara::CancellationError on cancellation,
/// std::invalid_argument for a request it cannot express (an empty method, a header name or
/// value holding CR or LF).
Response send(const Request& request);

}  // namespace kelvara::platform::http
