/*
 * Checks which cloud base URLs are accepted as an override, what is used when one is refused, and
 * how URLs are joined and split. Most tests call the functions directly with literal URLs. One
 * goes through the process environment and unsets KELVARA_CLOUD_BASE_URL again, so a value set
 * before the run is lost to later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

TEST(CloudBaseURL, OverrideAcceptance) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://api.example.com/", true},
      {"HTTPS://api.example.com", true},
      {"https://api.example.com:8443/base/", true},
      {"https://10.0.0.5/", true},
      {"http://127.0.0.1:8080/", true},
      {"http://127.255.3.4/", true},
      {"http://localhost:9/", true},
      {"http://LocalHost/", true},
      {"http://[::1]:8080/", true},
      {"http://example.com/", false},
      {"http://10.0.0.5/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://[::2]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://0x7f000001/", false},
      {"https://user:pw@api.example.com/", false},
      {"http://user@127.0.0.1/", false},
      {"https://api.example.com/?x=1", false},
      {"https://api.example.com/#f", false},
      {"https://api.example.com:0/", false},
      {"https://api.example.com:99999/", false},
      {"https://api.example.com:/", false},
      {"https:///path", false},
      {"ftp://127.0.0.1/", false},
      {"file:///tmp/x", false},
      {"127.0.0.1:8080", false},
      {"https://api.exa mple.com/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::isAcceptableBaseURL(c.url), c.accepted) << c.url;
}

TEST(CloudBaseURL, RefusedOverrideFallsBackToTheBuiltInURLAndIsLogged) {
  bool refused = false;
  EXPECT_EQ(cloud::resolveBaseURL(std::nullopt, &refused), cloud::kDefaultBaseURL);
  EXPECT_FALSE(refused);
  EXPECT_EQ(cloud::resolveBaseURL("http://127.0.0.1:5000/", &refused), "http://127.0.0.1:5000/");
  EXPECT_FALSE(refused);
  EXPECT_EQ(cloud::resolveBaseURL("http://evil.example.com/", &refused), cloud::kDefaultBaseURL);
  EXPECT_TRUE(refused);

  // Must exist before the first serviceBaseURL() call, which is the one that logs the refusal.
  platform::LogCapture capture;
  ::setenv("KELVARA_CLOUD_BASE_URL", "http://secret-host.example.com/", 1);
  EXPECT_EQ(cloud::serviceBaseURL(), cloud::kDefaultBaseURL);
  ::setenv("KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:4242/", 1);
  // The new value shows at once, so the variable is read on each call and not cached from the
  // first.
  EXPECT_EQ(cloud::serviceBaseURL(), "http://127.0.0.1:4242/");
  ::unsetenv("KELVARA_CLOUD_BASE_URL");
  EXPECT_EQ(cloud::serviceBaseURL(), cloud::kDefaultBaseURL);
  EXPECT_TRUE(capture.contains("KELVARA_CLOUD_BASE_URL"));
  EXPECT_FALSE(capture.anywhere("secret-host")) << "the refused text is not logged";
}

TEST(CloudBaseURL, BuiltInURLTurnsCloudFeaturesOff) {
  // Together with the fallback above, this means a refused override leaves the client
  // unconfigured.
  EXPECT_FALSE(LLMServiceClient(std::string(cloud::kDefaultBaseURL), nullptr).isConfigured());
}

// A host containing "placeholder" in any case counts as not configured, as does a URL without a
// host.
TEST(CloudBaseURL, IsConfiguredReadsOnlyTheHost) {
  struct Case {
    const char* url;
    bool configured;
  } cases[] = {
      {"https://api.example.com/", true},
      {"http://127.0.0.1:4000/", true},
      {"https://PlaceHolder.example.com/", false},
      {"https://api.PLACEHOLDER-cloud.com/", false},
      {"https://api.example.com/placeholder/", true},  // only the host counts
      {"https:///v1", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LLMServiceClient(c.url, nullptr).isConfigured(), c.configured) << c.url;
}

// Exactly one slash joins base and path, whether or not the base ends in one. pathOf drops the
// port along with the host, and hostOf strips the brackets of an IPv6 address.
TEST(CloudBaseURL, PathsAreAppendedAsComponents) {
  EXPECT_EQ(cloud::appendingPath("https://h/api", "v1/scan"), "https://h/api/v1/scan");
  EXPECT_EQ(cloud::appendingPath("https://h/api/", "v1/scan"), "https://h/api/v1/scan");
  EXPECT_EQ(cloud::appendingPath("https://h", "v1/scan"), "https://h/v1/scan");
  EXPECT_EQ(cloud::pathOf("https://h/api/v1/scan"), "/api/v1/scan");
  EXPECT_EQ(cloud::pathOf("http://127.0.0.1:8/v1/job/release"), "/v1/job/release");
  EXPECT_EQ(cloud::hostOf("http://[::1]:8/"), "::1");
}

}  // namespace
}  // namespace kelvara
