#pragma once
// Shared set-up of the update-check tests: one trusted authority with its
// server, and a configuration that trusts it with short bounds.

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

}  // namespace testtls
