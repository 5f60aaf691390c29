/*
 * Runs one blocking HTTP request on a libcurl easy handle, driven through a multi handle made for
 * that call. send() checks the request, copies its limits into a Transfer, sets the options, then
 * loops over perform, completion check, limit check and poll. From inside that loop libcurl calls
 * onHeader, onBody and onProgress with a pointer to the same Transfer, which gathers the response
 * and records why we ended the transfer. Afterwards that record is turned into an exception first,
 * then libcurl's result code through classify(); what passes both is returned as a Response.
 */
#include "Platform/Http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stop_token>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform::http {
namespace {

// Independent of the C locale; bytes outside A to Z, including negative char values, come back
// unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// The back also loses CR and LF because libcurl hands over header lines with their line ending: "
// 12 \r\n" becomes "12". The result is a view into the argument, so it must not outlive it.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// An explicit http:// or https:// prefix (any letter case); libcurl would guess a scheme otherwise.
bool hasHttpScheme(std::string_view url) {
  // substr() clamps to the URL's length, so a URL shorter than the prefix fails the size
  // comparison instead of reading past its end.
  auto startsWith = [&](std::string_view prefix) { return equalsIgnoringAsciiCase(url.substr(0, prefix.size()), prefix); };
  return startsWith("http://") || startsWith("https://");
}

void initialiseCurlOnce() {
  // Threads that arrive together wait here until the first has finished, so no call creates a
  // handle before libcurl's global set-up is complete.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = ContinuousClock;

// Why a transfer was ended by us rather than by libcurl.
enum class Abort { none, cancelled, idle, total, watchdog, tooLarge };

// State shared by send() and the three callbacks. It lives on send()'s stack and the callbacks run
// inside curl_multi_perform on that same thread, so it needs no lock; other threads reach the
// transfer only through the stop token and the wake-up.
struct Transfer {
  Response response;
  bool sawStatusLine = false;
  Clock::time_point start;
  Clock::time_point lastActivity;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  std::stop_token stop;
  // Zero switches off the idle and total limits, but a watchdog of zero is a set limit and expires
  // at the first check.
  std::chrono::milliseconds idle{0};
  std::chrono::milliseconds total{0};
  std::optional<std::chrono::milliseconds> watchdog;
  std::size_t maxBody = 0;
  Abort abort = Abort::none;

  // Decides whether the transfer has to end now; remembers the first reason.
  bool shouldAbort(Clock::time_point now) {
    // When several limits have passed by the same check, the order below picks the reason:
    // cancellation, watchdog, total, idle. With idle and watchdog both at 300 ms, a check at 305
    // ms reports the watchdog.
    if (abort != Abort::none) return true;
    if (stop.stop_requested()) abort = Abort::cancelled;
    else if (watchdog && now - start >= *watchdog) abort = Abort::watchdog;
    else if (total.count() > 0 && now - start >= total) abort = Abort::total;
    else if (idle.count() > 0 && now - lastActivity >= idle) abort = Abort::idle;
    return abort != Abort::none;
  }

  // Time until the nearest of our limits, for the poll's wait.
  std::chrono::milliseconds untilNextLimit(Clock::time_point now) const {
    // The wait is never above 250 ms nor below 1 ms. Rounding up means that a deadline 1.4 ms away
    // waits 2 ms, so the poll does not wake just before it, and one already passed still gives a
    // valid positive wait.
    auto wait = std::chrono::milliseconds(250);
    auto consider = [&](Clock::time_point deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      wait = std::min(wait, std::max(left, std::chrono::milliseconds(1)));
    };
    if (watchdog) consider(start + *watchdog);
    if (total.count() > 0) consider(start + total);
    if (idle.count() > 0) consider(lastActivity + idle);
    return wait;
  }
};

// Checks the limit before appending, so the stored body never exceeds it, while an exact fit is
// accepted: with a limit of 100 and 90 bytes held, a chunk of 10 is kept and one of 11 ends the
// transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->maxBody > 0 && t->response.body.size() + n > t->maxBody) {
    t->abort = Abort::tooLarge;
    return 0;  // makes libcurl end the transfer with a write error
  }
  t->response.body.append(data, n);
  t->lastActivity = Clock::now();
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastActivity = Clock::now();
  // libcurl does not null-terminate the line, so its length must come from n.
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (an interim 1xx, or the final answer): start the field list afresh.
    t->response.headers = Headers();
    t->sawStatusLine = true;
    return n;
  }
  const auto colon = line.find(':');
  // A skipped line still returns the full count; any other number would make libcurl fail the
  // transfer.
  if (colon == std::string_view::npos || colon == 0) return n;  // the blank line, or a malformed field
  t->response.headers.add(std::string(trimBlanks(line.substr(0, colon))), std::string(trimBlanks(line.substr(colon + 1))));
  return n;
}

// libcurl also calls this while nothing moves, so only changed counters count as activity. It is
// what notices upload progress, which the other two callbacks do not see. Returning 1 ends the
// transfer with CURLE_ABORTED_BY_CALLBACK, and send() then reads the real reason from
// Transfer::abort.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastActivity = now;
  }
  return t->shouldAbort(now) ? 1 : 0;
}

// Applied only after send() has ruled out an ending of our own. CURLE_OPERATION_TIMEDOUT comes
// from the limits given to libcurl itself, so it maps to the same kind as our idle and total
// checks.
HttpError::Kind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpError::Kind::cannotConnect;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpError::Kind::connectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpError::Kind::tlsFailure;
    case CURLE_URL_MALFORMAT:
      return HttpError::Kind::badURL;
    // The scheme was checked before the transfer, so this is libcurl refusing what the server
    // sent (an HTTP/0.9-style answer: no status line).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::Kind::badServerResponse;
    default:
      return HttpError::Kind::other;
  }
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// curl_slist_append returns the head, which for a non-empty list is the pointer already owned.
// Ownership is therefore released before reset(), which would otherwise free the list it is about
// to hold. If the append fails, the old list is still owned and gets freed during unwinding.
void appendHeader(std::unique_ptr<curl_slist, ListDeleter>& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next == nullptr) throw std::bad_alloc();
  list.release();
  list.reset(next);
}

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) { return equalsIgnoringAsciiCase(a, b); }

std::optional<std::string> Headers::value(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (headerNameEquals(n, name)) return v;
  }
  return std::nullopt;
}

// message_ reads detail_ because the parameter has already been moved from; this relies on detail_
// being declared before message_.
HttpError::HttpError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), message_(std::string(toString(kind_)) + (detail_.empty() ? "" : ": " + detail_)) {}

std::string HttpError::localizedDescription() const { return std::string(toString(kind_)); }

std::string_view toString(HttpError::Kind kind) {
  switch (kind) {
    case HttpError::Kind::timedOut: return "The request timed out.";
    case HttpError::Kind::deadlineExceeded: return "The request exceeded its deadline.";
    case HttpError::Kind::cannotConnect: return "Could not connect to the server.";
    case HttpError::Kind::connectionLost: return "The network connection was lost.";
    case HttpError::Kind::tlsFailure: return "A secure connection to the server could not be made.";
    case HttpError::Kind::badURL: return "The URL is not valid.";
    case HttpError::Kind::badServerResponse: return "The server sent a response that is not HTTP.";
    case HttpError::Kind::responseTooLarge: return "The response is too large.";
    case HttpError::Kind::other: return "The request failed.";
  }
  return "The request failed.";
}

Response send(const Request& request) {
  // A space would split the request line in the wrong place, and a line break would start a new
  // line in the request.
  if (request.method.empty() || hasLineBreak(request.method) || request.method.find(' ') != std::string::npos)
    throw std::invalid_argument("http: invalid method");
  if (hasLineBreak(request.url)) throw std::invalid_argument("http: invalid URL");
  if (!hasHttpScheme(request.url)) throw HttpError(HttpError::Kind::badURL, "only http and https URLs are supported");
  for (const auto& [name, value] : request.headers.fields()) {
    if (name.empty() || hasLineBreak(name) || name.find(':') != std::string::npos || hasLineBreak(value))
      throw std::invalid_argument("http: invalid header field");
  }
  // Comes after validation, so a malformed request reports its own error even in a cancelled task,
  // and before any handle exists.
  checkCancellation();
  initialiseCurlOnce();

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) throw HttpError(HttpError::Kind::other, "could not create a transfer");
  CURL* h = easy.get();

  Transfer t;
  t.stop = currentStopToken();
  t.idle = request.requestTimeout;
  t.total = request.resourceTimeout;
  t.watchdog = request.watchdog;
  t.maxBody = request.maxResponseBytes;

  std::unique_ptr<curl_slist, ListDeleter> headerList;
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers.fields()) {
    if (headerNameEquals(name, "Content-Type")) hasContentType = true;
    // "Name;" is curl's spelling of a field with an empty value.
    appendHeader(headerList, value.empty() ? name + ";" : name + ": " + value);
  }
  // A name with a bare colon tells libcurl to leave that field out, unlike the "Name;" form above,
  // which sends it empty.
  appendHeader(headerList, "Expect:");
  if (!hasContentType) appendHeader(headerList, "Content-Type:");

  // libcurl writes here during the transfer, so the buffer must outlive it. Starting empty lets
  // the error path tell whether a message was written.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for time-outs, which would affect the whole process while
  // other threads run calls.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // libcurl keeps this pointer and does not copy the list, so headerList must stay alive until the
  // transfer is over.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Progress reporting is off by default; without this onProgress would not be called.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  if (request.requestTimeout.count() > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.requestTimeout.count()));
  if (request.resourceTimeout.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.resourceTimeout.count()));

  // An empty POST, PUT or PATCH still announces a zero-length body, whereas an empty DELETE sets
  // only the method name and sends no body framing.
  const bool sendsBody = !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
                         request.method == "PATCH";
  if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD" && request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (sendsBody) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes, which would otherwise end it early.
      // The bytes are not copied, so request.body must stay unchanged until send() returns.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  curl_multi_add_handle(multi.get(), h);
  // Declared after both handles, so it is destroyed first and detaches the easy handle before
  // either is cleaned up, also when the loop throws.
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { curl_multi_remove_handle(m, e); }
  } detach{multi.get(), h};

  t.start = Clock::now();
  // Without this start value the idle limit would count from the clock's epoch and expire at once.
  t.lastActivity = t.start;
  CURLcode result = CURLE_OK;
  bool finished = false;
  {
    // Wakes the poll below as soon as the task is cancelled.
    std::stop_callback wake(t.stop, [m = multi.get()] { curl_multi_wakeup(m); });
    // The enclosing block ends the stop callback before the multi handle is cleaned up; its
    // destructor waits for a callback running on another thread, so the wake-up cannot touch a
    // freed handle.
    for (;;) {
      int running = 0;
      const CURLMcode mc = curl_multi_perform(multi.get(), &running);
      if (mc != CURLM_OK) throw HttpError(HttpError::Kind::other, curl_multi_strerror(mc));
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
          result = msg->data.result;
          finished = true;
        }
      }
      // Tested before the limits, so a transfer that has just completed is not discarded because a
      // deadline passed meanwhile.
      if (finished) break;
      const auto now = Clock::now();
      if (t.shouldAbort(now)) break;
      const auto wait = t.untilNextLimit(now);
      const CURLMcode pc = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
      if (pc != CURLM_OK) throw HttpError(HttpError::Kind::other, curl_multi_strerror(pc));
    }
  }

  // Covers our three ways of ending a transfer: leaving the loop on a limit, onProgress returning
  // 1, and onBody refusing a chunk. A write error with no recorded reason falls through to the
  // general check below.
  if (!finished || result == CURLE_ABORTED_BY_CALLBACK || result == CURLE_WRITE_ERROR) {
    switch (t.abort) {
      case Abort::cancelled: throw CancellationError();
      case Abort::watchdog: throw HttpError(HttpError::Kind::deadlineExceeded, "watchdog expired");
      case Abort::idle: throw HttpError(HttpError::Kind::timedOut, "no data for the idle time-out");
      case Abort::total: throw HttpError(HttpError::Kind::timedOut, "the total time-out passed");
      case Abort::tooLarge: throw HttpError(HttpError::Kind::responseTooLarge, "the response body is too large");
      case Abort::none: break;
    }
  }
  if (result != CURLE_OK) {
    std::string detail = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    throw HttpError(classify(result), std::move(detail));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0 || !t.sawStatusLine) throw HttpError(HttpError::Kind::badServerResponse, "no HTTP status");
  t.response.status = status;
  // A member is not moved implicitly on return, so std::move avoids copying the whole body.
  return std::move(t.response);
}

}  // namespace kelvara::platform::http
