// The fixture of the tests that talk to the loopback HTTPS server: one
// server for the whole test suite, started before its first test and ended
// after its last; every test fails at once when the server did not start.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "tests/support/https_server_process.h"

namespace tsb::test {

class HttpsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_ALL);
    server_ = new HttpsServerProcess();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server_->ok()) << server_->problem(); }

  static HttpsServerProcess& server() { return *server_; }

 private:
  static inline HttpsServerProcess* server_ = nullptr;
};

}  // namespace tsb::test
