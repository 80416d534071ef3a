// The recording host and session of tools/fixtures, reporting a call the
// plug-in must never make as a GoogleTest failure.
#pragma once

#include <gtest/gtest.h>

#include "tools/fixtures/fake_host.h"

namespace tsb::test {

class FakeSession final : public RecordingSession {
 public:
  using RecordingSession::RecordingSession;

  /// The one response; fails the test when there is not exactly one.
  SentResponse Only() const {
    EXPECT_EQ(responses.size(), 1u);
    return responses.empty() ? SentResponse{} : responses.front();
  }

 private:
  void Unexpected(const char* call) override { ADD_FAILURE() << "unexpected " << call << " call"; }
};

class FakeHost final : public RecordingHost {
 private:
  void Unexpected(const char* call) override { ADD_FAILURE() << "unexpected " << call << " call"; }
};

}  // namespace tsb::test
