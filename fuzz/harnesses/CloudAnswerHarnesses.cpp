// Service answers: the 2xx bodies of the curate and enhancement endpoints, and the account
// service's records. Each body is offered to every decoder of its family, as a hostile or broken
// service could send any of them to any endpoint.

#include <vector>

#include "MLEngine/Account/AccountDevice.h"
#include "MLEngine/Account/AccountSnapshot.h"
#include "MLEngine/Account/CreditTransaction.h"
#include "MLEngine/Account/ProductPrice.h"
#include "MLEngine/Cloud/CurateWireFormat.h"
#include "MLEngine/Cloud/EnhancementWireFormat.h"
#include "MLEngine/Cloud/LLMServiceError.h"
#include "Platform/Json/Json.h"
#include "fuzz/Harness.h"
#include "fuzz/harnesses/HarnessSupport.h"
#include "fuzz/harnesses/RoundTrip.h"

namespace kelvara::fuzz {
namespace {

using platform::Json;
using platform::JsonError;

// Runs one decode step; its documented failures are JsonError and, for an answer that decodes
// but names an unknown value, LLMServiceError::decodingError.
template <class F>
void decodeStep(F step) {
  try {
    step();
  } catch (const JsonError&) {
  } catch (const LLMServiceError& e) {
    if (e.kind() != LLMServiceError::Kind::decodingError) throw;
  }
}

template <class T>
void decodeRecord(std::string_view harness, const Json& value) {
  readAndRoundTrip<T>(harness, value);
  readAndRoundTrip<std::vector<T>>(harness, value);
}

}  // namespace

int fuzzCurateAnswers(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = asText(data, size);
  decodeStep([&] { (void)decodeScanResponse(body); });
  decodeStep([&] { (void)decodeReduceResponse(body); });
  decodeStep([&] { (void)decodeTrimResponse(body); });
  decodeStep([&] { (void)decodeRankResponse(body); });
  return 0;
}

int fuzzEnhancementAnswers(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = asText(data, size);
  decodeStep([&] { (void)decodeHooksResponse(body); });
  decodeStep([&] { (void)decodeRestorePunctResponse(body); });
  return 0;
}

int fuzzAccountRecords(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view harness = "account-records";
  Json root;
  try {
    root = platform::json::parse(asText(data, size));
  } catch (const JsonError&) {
    return 0;
  }
  // The records themselves, and as the members of the service's envelopes ({"devices": […]},
  // {"snapshot": {…}}, {"products": […]}).
  std::vector<const Json*> values{&root};
  if (root.is_object()) {
    for (const auto& member : root) values.push_back(&member);
  }
  for (const Json* value : values) {
    decodeRecord<AccountSnapshot>(harness, *value);
    decodeRecord<AccountDevice>(harness, *value);
    decodeRecord<CreditTransaction>(harness, *value);
    decodeRecord<ProductPrice>(harness, *value);
    decodeRecord<PricingCatalog>(harness, *value);
    try {
      for (const auto& price : platform::json::as<PricingCatalog>(*value).products) (void)price.formattedPrice();
    } catch (const JsonError&) {
    }
  }
  return 0;
}

}  // namespace kelvara::fuzz
