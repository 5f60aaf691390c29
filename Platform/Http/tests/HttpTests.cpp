#include <gtest/gtest.h>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Http/Http.h"

namespace kelvara::platform::http {
namespace {

TEST(HttpHeaders, LookupIgnoresLetterCase) {
  Headers h{{"X-Credit-Balance", "12"}, {"content-type", "application/json"}};
  EXPECT_EQ(h.value("x-credit-balance"), "12");
  EXPECT_EQ(h.value("CONTENT-TYPE"), "application/json");
  EXPECT_FALSE(h.value("X-Credit").has_value());
}

TEST(HttpSend, RefusesSchemesOtherThanHttp) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"}) {
    try {
      Request r;
      r.url = url;
      send(r);
      FAIL() << url;
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::badURL) << url << ": " << e.what();
    }
  }
}

TEST(HttpSend, RefusesHeaderInjection) {
  Request r;
  r.url = "http://127.0.0.1:9/";
  r.headers.add("X-A", "1\r\nX-B: 2");
  EXPECT_THROW(send(r), std::invalid_argument);
}

}  // namespace
}  // namespace kelvara::platform::http
