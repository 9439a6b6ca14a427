#pragma once
// Shared set-up of the update-check tests: one trusted authority with its
// server, and a configuration that trusts it with short bounds.

#include <gtest/gtest.h>

#include "tls_test_server.h"
#include "update_check.h"

namespace testtls {

inline TestAuthority& TrustedAuthority() {
  static TestAuthority authority("Quelmar5 Test CA");
  return authority;
}

inline UpdateCheckConfig TestConfig(const std::string& server) {
  UpdateCheckConfig config;
  config.server = server;
  config.caFile = TrustedAuthority().CaFile();
  config.connectTimeoutMs = 2000;
  config.transferTimeoutMs = 3000;
  return config;
}

// Test suites that share one trusted server, started once per suite.
class LocalServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sServer = new TlsTestServer(TrustedAuthority().ServerCert(), TrustedAuthority().ServerKey());
  }
  static void TearDownTestSuite() {
    delete sServer;
    sServer = nullptr;
  }
  static inline TlsTestServer* sServer = nullptr;
};

}  // namespace testtls
