// The host object of the benchmarks that load the plug-in library in their
// own process: it keeps a copy of the handler the plug-in registers and
// names a Steam volume when given one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "core/host_api.h"

namespace tsb::bench {

class RouteHost final : public HostApi {
 public:
  /// `steamVolume` is the root QueryVolume gives; empty names no volume.
  explicit RouteHost(std::u16string steamVolume = {}) : steamVolume_(std::move(steamVolume)) {}

  void Reserved0() override {}
  void Reserved1() override {}
  void QueryVolume(VolumeInfo* volume) override {
    const std::size_t length = std::min(steamVolume_.size(), std::size(volume->root) - 1);
    std::copy_n(steamVolume_.begin(), length, volume->root);
    volume->root[length] = u'\0';
  }
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  void Reserved6() override {}
  std::int32_t RegisterRoute(const char* name, const RouteHandler& handler,
                             std::int32_t /*flags*/) override {
    if (std::strcmp(name, "TitleShelfBridge") == 0) route = handler;
    return 1;
  }

  RouteHandler route;

 private:
  std::u16string steamVolume_;
};

}  // namespace tsb::bench
