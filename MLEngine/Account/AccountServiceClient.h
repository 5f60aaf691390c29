#pragma once
// The client of the account service: e-mail sign-in, the account snapshot, devices, sign out
// everywhere, account deletion, credit transactions, prices and checkout.
//
// Every call is exactly one request (no retry) under the cloud base URL, on a fresh HTTP session
// whose idle limit is the endpoint's time-out T and whose total limit is 1.5·T: T is 8 s for
// requestCode() and 10 s for every other call. Each request carries "X-Device-ID" and
// "X-App-Version"; every call but requestCode() and verify() also carries
// "Authorization: Bearer <session token>", and fails with notSignedIn before anything is sent
// when no token is stored. verify() stores the new token through DeviceRegistration; the
// client never removes a token, not even on a 401 (signing out locally is the caller's move).
// Every failure is thrown as AccountServiceError (cancellation included, as a network error).
//
// A checkout URL is only handed back when it is https (or, when the client itself talks to
// a loopback http base URL, http to a loopback address) and names no user or password: the
// caller opens it in a browser, so the service must not be able to make it open a local file,
// another program's URL scheme or a script.
//
// Threading: all members are thread-safe and calls are not serialised; several may be in
// flight at once, each on its own transfer. Nothing is logged but the method, path and status
// of a failed call and the line for a successful sign-in: never an address, code, token,
// device identifier, header or body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Account/AccountDevice.h"
#include "MLEngine/Account/AccountServiceError.h"
#include "MLEngine/Account/AccountSnapshot.h"
#include "MLEngine/Account/CreditTransaction.h"
#include "MLEngine/Account/ProductPrice.h"
#include "MLEngine/Cloud/DeviceRegistration.h"

namespace kelvara {

class AccountServiceClient {
 public:
  /// The time-outs T. The defaults are the production values; tests shorten them.
  struct Timing {
    std::chrono::milliseconds requestCode{8'000};
    std::chrono::milliseconds other{10'000};
    /// A response body larger than this fails the call as a network error.
    std::size_t maxResponseBytes = 8u * 1024u * 1024u;
  };

  /// The answer of one request, whatever its status.
  struct RawResponse {
    std::string body;
    long status = 0;
  };

  AccountServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration);
  AccountServiceClient(std::string baseURL, std::shared_ptr<DeviceRegistration> deviceRegistration, Timing timing);
  virtual ~AccountServiceClient() = default;

  /// POST v1/auth/request-code {"email"}: asks the service to send a sign-in code. The address
  /// is sent exactly as given.
  virtual void requestCode(const std::string& email);
  /// POST v1/auth/verify {"email","code","deviceId","appVersion"}. On success the token is
  /// stored before this returns. A 401 fails with invalidCode (with the service's reason).
  virtual AccountSnapshot verify(const std::string& email, const std::string& code);
  /// GET v1/account.
  virtual AccountSnapshot account();
  /// GET v1/account/devices.
  virtual std::vector<AccountDevice> devices();
  /// POST v1/account/devices/remove {"deviceId"}.
  virtual void removeDevice(const std::string& deviceId);
  /// POST v1/account/signout-all {}. The stored token is left as it is.
  virtual void signOutAll();
  /// DELETE v1/account. The stored token is left as it is.
  virtual void deleteAccount();
  /// GET v1/account/transactions?limit=<limit>. The limit is sent as given.
  virtual std::vector<CreditTransaction> transactions(std::int64_t limit);
  /// GET v1/pricing.
  virtual PricingCatalog pricing();
  /// POST v1/checkout/session {"product"}: the checkout page's URL (see the header comment for
  /// which URLs are accepted; any other fails with decoding "checkout: invalid URL in response").
  virtual std::string checkout(CreditProduct product);

  /// One request. Fails only with notSignedIn (authenticated without a token) or network.
  virtual RawResponse performRequest(const std::string& method, const std::string& url,
                                     const std::optional<std::string>& body, bool authenticated,
                                     std::chrono::milliseconds timeout);

  const std::string& baseURL() const { return baseURL_; }

 private:
  std::string endpoint(const char* path) const;
  /// performRequest, then the status rule of every call but verify: a status outside 200–299
  /// is logged and thrown as http.
  RawResponse performChecked(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                             bool authenticated, std::chrono::milliseconds timeout);

  const std::string baseURL_;
  const std::shared_ptr<DeviceRegistration> deviceRegistration_;
  const Timing timing_;
};

}  // namespace kelvara
