/*
 * Sorts a link's text into one of four actions by slicing views out of it, without copying or
 * decoding. handle() asks decide(), which tests the scheme first and the host second; hostOf()
 * itself builds on schemeOf(), so text without a valid scheme has no host either. The views
 * returned by both point into the caller's text and must not outlive it.
 */
#include "app/Shell/DeepLink.h"

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

const platform::Logger& deepLinkLog() {
  static const platform::Logger log = KelvaraLog::makeLogger("DeepLink");
  return log;
}

}  // namespace

std::string_view DeepLink::schemeOf(std::string_view url) {
  const auto colon = url.find(':');
  // Text without a colon, the empty text included, leaves before url[0] is read.
  if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(url[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return url.substr(0, colon);
}

std::string_view DeepLink::hostOf(std::string_view url) {
  const auto scheme = schemeOf(url);
  if (scheme.empty()) return {};
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The address holds colons itself, so it must be cut at the bracket before the port rule runs.
  // Without a ']' npos + 1 wraps to 0 and the host is empty.
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);  // IPv6 literal
  return authority.substr(0, authority.find(':'));
}

DeepLink::Decision DeepLink::decide(std::string_view url) {
  using platform::LogLevel;
  if (schemeOf(url) != scheme) {
    return {Action::ignoredScheme, LogLevel::error, "Ignoring deep link with unexpected scheme"};
  }
  const auto host = hostOf(url);
  if (host == purchaseCompleteHost) {
    return {Action::purchaseComplete, LogLevel::info, "Deep link: purchase-complete \u2014 polling account"};
  }
  if (host == purchaseCancelledHost) {
    return {Action::purchaseCancelled, LogLevel::info, "Deep link: purchase-cancelled \u2014 no-op"};
  }
  return {Action::unhandled, LogLevel::error, "Deep link: unhandled action"};
}

DeepLink::Action DeepLink::handle(std::string_view url, const std::function<void()>& startPurchaseReturnPoll) {
  const Decision decision = decide(url);
  // The line is a fixed text: '%' in it would be a format, so it goes in as an argument.
  deepLinkLog().emit(decision.level, "%{public}s", {decision.message});
  if (decision.action == Action::purchaseComplete && startPurchaseReturnPoll) startPurchaseReturnPoll();
  return decision.action;
}

}  // namespace kelvara
