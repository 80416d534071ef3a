// The route handler in Microsoft's std::function layout: driven through raw
// memory exactly as a host built with that library drives it, and as a value.
#include "core/route_handler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/host_api.h"

namespace tsb {
namespace {

/// Live copies of the test callables, and what the last call received.
struct Probe {
  int alive = 0;
  IHttpSession* session = nullptr;
  http_verb verb = http_other;
  std::string url;
  std::uint64_t length = 0;
};

/// A callable of `Extra` more bytes than a pointer; every copy counts itself.
template <std::size_t Extra>
struct CountingCallable {
  Probe* probe;
  std::array<unsigned char, Extra> padding{};

  explicit CountingCallable(Probe* p) : probe(p) { ++probe->alive; }
  CountingCallable(const CountingCallable& other) : probe(other.probe), padding(other.padding) {
    ++probe->alive;
  }
  CountingCallable(CountingCallable&& other) noexcept : probe(other.probe), padding(other.padding) {
    ++probe->alive;
  }
  ~CountingCallable() { --probe->alive; }
  CountingCallable& operator=(const CountingCallable&) = delete;

  bool operator()(IHttpSession* s, http_verb v, const char* u, std::uint64_t n) const {
    probe->session = s;
    probe->verb = v;
    probe->url.assign(u, n);
    probe->length = n;
    return true;
  }
};

using SmallCallable = CountingCallable<8>;    // lives inside the 56 bytes
using LargeCallable = CountingCallable<128>;  // lives on the heap

/// The handler object as a Microsoft-built host sees it: 56 bytes, then the
/// implementation pointer, whose first word points to the operations table.
struct RawFunction {
  alignas(8) unsigned char storage[56];
  void* impl;
};
static_assert(sizeof(RawFunction) == 64);

const msabi::CallableOps& OpsOf(void* impl) {
  const msabi::CallableOps* ops;
  std::memcpy(&ops, impl, sizeof ops);
  return *ops;
}

RawFunction RawOf(const MsRouteHandler& handler) {
  RawFunction raw;
  std::memcpy(&raw, &handler, sizeof raw);
  return raw;
}

/// What the host's std::function does: copy into its own storage, call,
/// move into a second object, destroy both (free only what is not local).
void DriveLikeHost(const MsRouteHandler& handler, Probe& probe, bool expectLocal) {
  const int before = probe.alive;
  const RawFunction source = RawOf(handler);
  ASSERT_NE(source.impl, nullptr);
  const auto* handlerBytes = reinterpret_cast<const unsigned char*>(&handler);
  EXPECT_EQ(source.impl == handlerBytes, expectLocal);

  RawFunction copy;
  copy.impl = OpsOf(source.impl).copy(source.impl, copy.storage);
  ASSERT_NE(copy.impl, nullptr);
  EXPECT_EQ(copy.impl == copy.storage, expectLocal);
  EXPECT_EQ(probe.alive, before + 1);

  IHttpSession* session = reinterpret_cast<IHttpSession*>(&probe);
  http_verb verb = http_post;
  const char* url = "/TitleShelfBridge/list?x=1";
  std::uint64_t length = 22;
  EXPECT_TRUE(OpsOf(copy.impl).call(copy.impl, &session, &verb, &url, &length));
  EXPECT_EQ(probe.session, session);
  EXPECT_EQ(probe.verb, http_post);
  EXPECT_EQ(probe.url, "/TitleShelfBridge/list");
  EXPECT_EQ(probe.length, 22u);

  // The stored callable is reachable through the get operation.
  const void* target = OpsOf(copy.impl).get(copy.impl);
  EXPECT_EQ(static_cast<const SmallCallable*>(target)->probe, &probe);
  // The target type is a type_info-shaped object with our own name.
  const auto* type =
      static_cast<const msabi::TypeInfoLayout*>(OpsOf(copy.impl).targetType(copy.impl));
  EXPECT_EQ(std::string(type->decoratedName), ".?AVRouteCallable@tsb@@");

  RawFunction moved;
  if (copy.impl == copy.storage) {
    moved.impl = OpsOf(copy.impl).move(copy.impl, moved.storage);
    ASSERT_EQ(moved.impl, moved.storage);
    OpsOf(copy.impl).deleteThis(copy.impl, false);
  } else {
    moved.impl = copy.impl;  // a heap object changes hands by pointer
  }
  copy.impl = nullptr;
  EXPECT_EQ(probe.alive, before + 1);
  EXPECT_TRUE(OpsOf(moved.impl).call(moved.impl, &session, &verb, &url, &length));
  OpsOf(moved.impl).deleteThis(moved.impl, moved.impl != moved.storage);
  EXPECT_EQ(probe.alive, before);
}

TEST(RouteHandlerTest, SmallCallableLivesInsideAndFollowsTheHostProtocol) {
  Probe probe;
  {
    MsRouteHandler handler = SmallCallable(&probe);
    EXPECT_TRUE(handler.IsLocal());
    DriveLikeHost(handler, probe, true);
  }
  EXPECT_EQ(probe.alive, 0);
}

TEST(RouteHandlerTest, LargeCallableLivesOnTheHeapAndFollowsTheHostProtocol) {
  Probe probe;
  {
    MsRouteHandler handler = LargeCallable(&probe);
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler.IsLocal());
    DriveLikeHost(handler, probe, false);
  }
  EXPECT_EQ(probe.alive, 0);
}

TEST(RouteHandlerTest, ValueOperationsKeepExactlyTheLiveCopies) {
  Probe small;
  Probe large;
  {
    MsRouteHandler a = SmallCallable(&small);
    MsRouteHandler b = LargeCallable(&large);
    MsRouteHandler c = a;  // copy of a local one
    MsRouteHandler d = b;  // copy of a heap one
    EXPECT_EQ(small.alive, 2);
    EXPECT_EQ(large.alive, 2);
    a.Swap(b);  // local with heap: three-way move
    EXPECT_FALSE(a.IsLocal());
    EXPECT_TRUE(b.IsLocal());
    c = d;  // copy-assign replaces the local one
    EXPECT_EQ(small.alive, 1);
    EXPECT_EQ(large.alive, 3);
    MsRouteHandler e = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_TRUE(e.IsLocal());
    e = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(small.alive, 0);
    EXPECT_EQ(large.alive, 3);
    EXPECT_TRUE(e(nullptr, http_get, "/TitleShelfBridge/hot", 21));
    EXPECT_EQ(large.url, "/TitleShelfBridge/hot");
  }
  EXPECT_EQ(small.alive, 0);
  EXPECT_EQ(large.alive, 0);
}

TEST(RouteHandlerTest, AnEmptyHandlerAnswersFalseAndCopiesEmpty) {
  MsRouteHandler empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(RawOf(empty).impl, nullptr);
  EXPECT_FALSE(empty(nullptr, http_get, "/", 1));
  MsRouteHandler copy = empty;
  EXPECT_FALSE(copy);
}

TEST(RouteHandlerTest, NoExceptionLeavesTheCallOperation) {
  MsRouteHandler handler = [](IHttpSession*, http_verb, const char*, std::uint64_t) -> bool {
    throw std::runtime_error("handler failed");
  };
  RawFunction raw = RawOf(handler);
  IHttpSession* session = nullptr;
  http_verb verb = http_get;
  const char* url = "/TitleShelfBridge/list";
  std::uint64_t length = 22;
  EXPECT_FALSE(OpsOf(raw.impl).call(raw.impl, &session, &verb, &url, &length));
}

/// A callable whose copies fail, to check that a failed copy gives an empty
/// handler instead of an exception in the host.
struct FailingCopy {
  FailingCopy() = default;
  FailingCopy(const FailingCopy&) { throw std::runtime_error("no copy"); }
  FailingCopy(FailingCopy&&) noexcept = default;
  bool operator()(IHttpSession*, http_verb, const char*, std::uint64_t) const { return true; }
};

TEST(RouteHandlerTest, AFailedCopyGivesAnEmptyHandler) {
  MsRouteHandler handler = FailingCopy();
  ASSERT_TRUE(handler);
  RawFunction raw = RawOf(handler);
  RawFunction copy;
  EXPECT_EQ(OpsOf(raw.impl).copy(raw.impl, copy.storage), nullptr);
  MsRouteHandler value = handler;
  EXPECT_FALSE(value);
}

}  // namespace
}  // namespace tsb
