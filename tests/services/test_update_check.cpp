// The update check's transfer and evaluation against a local HTTPS server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <curl/curl.h>

#include "update_test_support.h"

using namespace testtls;

namespace {

class UpdateCheckTest : public LocalServerTest {
 protected:
  // Builds the request address for the product and runs one check, with mStatus receiving the
  // transfer's code and message.
  EUpdateCheckResult Check(const UpdateCheckConfig& config, const char* ownVersion = "5.3.7") {
    const std::string url = FormatUpdateURL(config.server, "Quelmar5");
    return CheckForUpdate(ownVersion, url.c_str(), mStatus, config);
  }

  UpdateTransferStatus mStatus;
};

// The value is major*10000 + minor*100 + patch. Whitespace before the version and any text after
// the third number are ignored. Parts above 99999 are rejected. Because the weights overlap,
// 5.2.100 gives 50000 + 200 + 100 = 50300, the same as 5.3.0.
TEST(UpdateVersion, ParsesThreeNumbersWithRangeChecks) {
  struct Case {
    const char* text;
    int32_t expected;  // -1: no version
  } cases[] = {
      {"5.3.7", 50307},         {" \t\n5.3.7", 50307},     {"5.3.7\n", 50307},
      {"5.3.7-beta trailing", 50307}, {"5.2.100", 50300},  {"0.0.0", 0},
      {"99999.99999.99999", 99999 * 10000 + 99999 * 100 + 99999},
      {"5.3", -1},              {"v5.3.7", -1},            {"", -1},
      {"5..7", -1},             {"5.3.", -1},              {"-1.0.0", -1},
      {"100000.0.0", -1},       {"99999999999999999999.1.1", -1},
      {"5.3.99999999999", -1},
  };
  for (const auto& c : cases) {
    const auto v = ParseVersionNumber(c.text);
    if (c.expected < 0)
      EXPECT_FALSE(v.has_value()) << '"' << c.text << '"';
    else
      EXPECT_EQ(v.value_or(-1), c.expected) << '"' << c.text << '"';
  }
  // A null text is no version.
  EXPECT_FALSE(ParseVersionNumber(nullptr).has_value());
}

// Going by these two cases, the answer is checked first: a bad answer gives product-not-found
// before the own version is looked at.
TEST(UpdateVersion, OwnVersionThatIsNoVersionIsAVersionError) {
  EXPECT_EQ(EvaluateUpdateAnswer("5.3.7", "five"), kUpdateVersionError);
  EXPECT_EQ(EvaluateUpdateAnswer("nothing", "five"), kUpdateProductNotFound);
}

TEST(UpdateRequest, ProductNameUrlAndTexts) {
  // The "nogpu" suffix is dropped from the product name; other names pass through unchanged.
  EXPECT_EQ(GetUpdateProductName("Quelmar5nogpu"), "Quelmar5");
  EXPECT_EQ(GetUpdateProductName("Quelmar5"), "Quelmar5");
  EXPECT_EQ(GetUpdateProductName("Other"), "Other");
  EXPECT_EQ(FormatUpdateURL("https://h", "Quelmar5"), "https://h/versioncheck?productname=Quelmar5");
  // An over-long address is cut to kUpdateTextSize - 1 characters.
  EXPECT_EQ(FormatUpdateURL("https://h", std::string(2000, 'n')).size(), kUpdateTextSize - 1);

  const char* texts[] = {"Service not available", "Product not found", "Product version number error",
                         "Plugin is up to date", "Plugin update is available",
                         "Older plugin version available"};
  // Results 0 to 5 each have a text, and any other value reads "Unknown".
  for (int r = 0; r <= 5; ++r) EXPECT_STREQ(UpdateCheckResultText(r), texts[r]);
  for (int r : {-1, 6, 1000}) EXPECT_STREQ(UpdateCheckResultText(r), "Unknown");
}

// The variable is saved and restored, so other tests see the environment as it was. Without it the
// default address ends in the reserved .invalid domain. The default timeouts are 25000 ms to
// connect and 10000 ms for the transfer.
TEST(UpdateRequest, ServerAddressComesFromTheEnvironmentWhenSet) {
  const char* saved = std::getenv("Q5_UPDATE_SERVER");
  const std::string keep = saved ? saved : "";
  unsetenv("Q5_UPDATE_SERVER");
  const UpdateCheckConfig product = DefaultUpdateCheckConfig();
  EXPECT_EQ(product.server.rfind("https://", 0), 0u);
  EXPECT_NE(product.server.find(".invalid"), std::string::npos);
  EXPECT_EQ(product.connectTimeoutMs, 25000);
  EXPECT_EQ(product.transferTimeoutMs, 10000);
  EXPECT_TRUE(product.caFile.empty());
  setenv("Q5_UPDATE_SERVER", "https://127.0.0.1:9", 1);
  EXPECT_EQ(DefaultUpdateCheckConfig().server, "https://127.0.0.1:9");
  if (saved) setenv("Q5_UPDATE_SERVER", keep.c_str(), 1); else unsetenv("Q5_UPDATE_SERVER");
}

// Every completed transfer leaves code 0 and curl's text for CURLE_OK, whatever the answer's
// content. 5.2.100 against 5.3.0 is "up to date" because both encode to 50300.
TEST_F(UpdateCheckTest, AnswersAreComparedWithTheOwnVersion) {
  struct Case {
    const char* body;
    const char* own;
    EUpdateCheckResult expected;
  } cases[] = {
      {"5.3.7", "5.3.7", kUpdateUpToDate},
      {"5.3.8", "5.3.7", kUpdateAvailable},
      {"6.0.0", "5.3.7", kUpdateAvailable},
      {"5.3.6", "5.3.7", kUpdateOlderAvailable},
      {"5.3", "5.3.7", kUpdateProductNotFound},
      {"v5.3.8", "5.3.7", kUpdateProductNotFound},
      {"", "5.3.7", kUpdateProductNotFound},
      {"  5.3.8", "5.3.7", kUpdateAvailable},
      {"5.3.7\n", "5.3.7", kUpdateUpToDate},
      {"5.2.100", "5.3.0", kUpdateUpToDate},
      {"5.3.7", "not a version", kUpdateVersionError},
  };
  const UpdateCheckConfig config = TestConfig(sServer->Base());
  for (const auto& c : cases) {
    sServer->Set(ServerMode::kAnswer, 200, c.body);
    EXPECT_EQ(Check(config, c.own), c.expected) << '"' << c.body << '"';
    EXPECT_EQ(mStatus.code, 0);
    EXPECT_STREQ(mStatus.message, curl_easy_strerror(CURLE_OK));
  }
  // The request line shows the path and query the check sends.
  EXPECT_EQ(sServer->LastRequest().rfind("GET /versioncheck?productname=Quelmar5 HTTP/1.1\r\n", 0), 0u);
}

// The HTTP status is not looked at: a 404 body that holds a version still counts. Each case makes
// exactly one request, so a 302 is not followed.
TEST_F(UpdateCheckTest, ErrorStatusesCountAsAnswersAndRedirectsAreNotFollowed) {
  struct Case {
    int status;
    const char* body;
    EUpdateCheckResult expected;
  } cases[] = {
      {404, "5.3.8", kUpdateAvailable},
      {500, "<html>Internal error</html>", kUpdateProductNotFound},
      {302, "", kUpdateProductNotFound},
  };
  const UpdateCheckConfig config = TestConfig(sServer->Base());
  for (const auto& c : cases) {
    const int before = sServer->Requests();
    sServer->Set(ServerMode::kAnswer, c.status, c.body);
    EXPECT_EQ(Check(config), c.expected) << c.status;
    EXPECT_EQ(sServer->Requests(), before + 1) << c.status;
  }
}

// With the server never answering, the 300 ms transfer bound ends the check, and curl reports a
// timeout.
TEST_F(UpdateCheckTest, ASilentServerIsEndedByTheTransferBound) {
  UpdateCheckConfig config = TestConfig(sServer->Base());
  config.transferTimeoutMs = 300;
  sServer->Set(ServerMode::kSilent, 200, "");
  EXPECT_EQ(Check(config), kUpdateServiceNotAvailable);
  EXPECT_EQ(mStatus.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_STREQ(mStatus.message, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

// The server keeps sending, and the 20-second bound is far off, so only a cap on the bytes read
// can end the transfer. Its start is still parsed: "5.3.8\n" reads as a newer version, and an
// empty body gives no version.
TEST_F(UpdateCheckTest, AnEndlessAnswerIsCutAndItsStartRead) {
  UpdateCheckConfig config = TestConfig(sServer->Base());
  config.transferTimeoutMs = 20000;  // the cap, not the clock, must end it
  sServer->Set(ServerMode::kEndless, 200, "5.3.8\n");
  EXPECT_EQ(Check(config), kUpdateAvailable);
  sServer->Set(ServerMode::kEndless, 200, "");
  EXPECT_EQ(Check(config), kUpdateProductNotFound);
}

// Each transport failure reports a non-zero curl code whose message is curl's own text for that
// code.
TEST_F(UpdateCheckTest, FailedTransfersMeanServiceNotAvailable) {
  sServer->Set(ServerMode::kAnswer, 200, "5.3.8");
  TestAuthority stranger("Untrusted Test CA");
  TlsTestServer untrusted(stranger.ServerCert(), stranger.ServerKey());
  untrusted.Set(ServerMode::kAnswer, 200, "5.3.8");

  UpdateCheckConfig noTrust = TestConfig(sServer->Base());
  noTrust.caFile.clear();  // the system's anchors do not know the test CA
  struct Case {
    const char* what;
    UpdateCheckConfig config;
  } cases[] = {
      {"untrusted certificate", TestConfig(untrusted.Base())},
      {"test CA not trusted", noTrust},
      {"refused connection", TestConfig("https://127.0.0.1:" + std::to_string(ClosedLoopbackPort()))},
      {"plain http", TestConfig("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.config), kUpdateServiceNotAvailable) << c.what;
    EXPECT_NE(mStatus.code, 0) << c.what;
    EXPECT_STREQ(mStatus.message, curl_easy_strerror(static_cast<CURLcode>(mStatus.code))) << c.what;
  }
  // The TLS handshake failed before any HTTP request reached the untrusted server.
  EXPECT_EQ(untrusted.Requests(), 0);
}

// The cancel flag is already set, so the transfer is aborted by callback instead of waiting out
// the 20-second bound.
TEST_F(UpdateCheckTest, ARunningTransferCanBeCancelled) {
  UpdateCheckConfig config = TestConfig(sServer->Base());
  config.transferTimeoutMs = 20000;
  sServer->Set(ServerMode::kSilent, 200, "");
  std::atomic<bool> cancel{true};
  const std::string url = FormatUpdateURL(config.server, "Quelmar5");
  EXPECT_EQ(CheckForUpdate("5.3.7", url.c_str(), mStatus, config, &cancel), kUpdateServiceNotAvailable);
  EXPECT_EQ(mStatus.code, CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace
