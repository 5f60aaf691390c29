#pragma once
// The application's deep links: "dirazereroz://purchase-complete" and
// "dirazereroz://purchase-cancelled", the browser checkout's return links. A link arrives as a
// program argument (the desktop file's %u) or from a second copy over D-Bus, so it is outside
// input: any text is accepted and classified, nothing is ever thrown.
//
// Only the scheme and the host decide; path, query and fragment are never read. Both are
// compared exactly (case-sensitive) with the fixed texts.

#include <functional>
#include <string_view>

#include "Platform/Log/Log.h"

namespace kelvara {

struct DeepLink {
  static constexpr std::string_view scheme = "dirazereroz";
  static constexpr std::string_view purchaseCompleteHost = "purchase-complete";
  static constexpr std::string_view purchaseCancelledHost = "purchase-cancelled";

  enum class Action {
    ignoredScheme,      ///< no scheme, or not exactly "dirazereroz"
    purchaseComplete,   ///< start the purchase-return poll
    purchaseCancelled,  ///< nothing to do
    unhandled,          ///< our scheme with no host or an unknown one
  };

  struct Decision {
    Action action;
    platform::LogLevel level;
    std::string_view message;  ///< the fixed log line for the action
  };

  /// The scheme of a URL ("" when it has none): the text before the first ':' when it is a valid
  /// RFC 3986 scheme (a letter, then letters, digits, '+', '-', '.').
  static std::string_view schemeOf(std::string_view url);
  /// The host of a URL's authority ("" when it has none): between "//" and the first '/', '?'
  /// or '#', without any "user@" and ":port".
  static std::string_view hostOf(std::string_view url);

  static Decision decide(std::string_view url);

  /// Logs the decision's line under "com.kelvaraworks"/"DeepLink" and, for purchase-complete,
  /// calls `startPurchaseReturnPoll` once (when set). Returns at once; never throws.
  static Action handle(std::string_view url, const std::function<void()>& startPurchaseReturnPoll);
};

}  // namespace kelvara
