// A host and a session that record what the plug-in does with them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "platform/format.h"

namespace tsb::test {

/// One SendResponse call.
struct SentResponse {
  std::int32_t status = 0;
  std::string contentType;
  std::string body;
  const void* bodyAddress = nullptr;  ///< where the plug-in kept the bytes
};

// Answers query lookups from a map and records each SendResponse call. A call to a reserved method
// fails the test but does not stop it.
class FakeSession final : public IHttpSession {
 public:
  FakeSession() = default;
  explicit FakeSession(std::map<std::string, std::string> query) : query_(std::move(query)) {}

  void Reserved0() override { ADD_FAILURE() << "unexpected session call"; }
  void Reserved1() override { ADD_FAILURE() << "unexpected session call"; }
  void Reserved2() override { ADD_FAILURE() << "unexpected session call"; }
  void Reserved3() override { ADD_FAILURE() << "unexpected session call"; }
  void SendResponse(std::int32_t status, const char* contentType, const void* body,
                    std::uint64_t length) override {
    SentResponse sent;
    sent.status = status;
    sent.contentType = contentType != nullptr ? contentType : "";
    // The bytes are copied because the caller's buffer may be gone when the test looks; the
    // address is kept apart, to tell whether two answers came from the same buffer. With length 0
    // the body pointer is not read and may be null.
    if (length != 0) sent.body.assign(static_cast<const char*>(body), length);
    sent.bodyAddress = body;
    responses.push_back(std::move(sent));
  }
  void Reserved5() override { ADD_FAILURE() << "unexpected session call"; }
  void Reserved6() override { ADD_FAILURE() << "unexpected session call"; }
  void Reserved7() override { ADD_FAILURE() << "unexpected session call"; }
  // Null means the parameter is absent, and *length is then left unchanged; an empty value gives a
  // pointer and length 0. The pointer goes into query_ and is valid no longer than the session.
  const char* GetQueryValue(const char* name, std::uint64_t* length) override {
    auto found = query_.find(name);
    if (found == query_.end()) return nullptr;
    *length = found->second.size();
    return found->second.data();
  }

  /// The one response; fails the test when there is not exactly one.
  SentResponse Only() const {
    EXPECT_EQ(responses.size(), 1u);
    return responses.empty() ? SentResponse{} : responses.front();
  }

  std::vector<SentResponse> responses;

 private:
  std::map<std::string, std::string> query_;
};

class FakeHost final : public HostApi {
 public:
  void Reserved0() override { ADD_FAILURE() << "unexpected host call"; }
  void Reserved1() override { ADD_FAILURE() << "unexpected host call"; }
  void QueryVolume(VolumeInfo* volume) override {
    ++volumeQueries;
    // steamVolume is read at each query, so a test can change it between requests.
    CopyToField(volume->root, std::size(volume->root), steamVolume);
  }
  void Reserved3() override { ADD_FAILURE() << "unexpected host call"; }
  void Reserved4() override { ADD_FAILURE() << "unexpected host call"; }
  void Reserved5() override { ADD_FAILURE() << "unexpected host call"; }
  void Reserved6() override { ADD_FAILURE() << "unexpected host call"; }
  std::int32_t RegisterRoute(const char* name, const RouteHandler& handler,
                             std::int32_t flags) override {
    routeName = name;
    routeFlags = flags;
    // Copied, so the test can call the handler after RegisterRoute has returned; a later
    // registration replaces it while the counter goes on.
    route = handler;
    ++registrations;
    return 1;
  }

  std::u16string steamVolume;
  int volumeQueries = 0;
  std::string routeName;
  // Starts at -1 so that an expected 0 has to come from a registration.
  std::int32_t routeFlags = -1;
  RouteHandler route;
  int registrations = 0;
};

}  // namespace tsb::test
