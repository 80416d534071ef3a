// A fake cafe machine in a temporary folder: drives B:, E: and G: name
// empty folders of it, so detection sees only what a test puts there. It
// holds the vendor-programs lock for its life, so no other test process has
// a vendor's client program running while this machine is detected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb::test {

class FakeMachine {
 public:
  FakeMachine() {
    for (char16_t letter : std::u16string_view(u"BEG")) {
      MapDriveLetter(letter, dir_.MakeDir(std::u16string(1, letter)));
    }
  }

  /// Writes B:\lwclient64\config\kgame.dat, masked with `mask`.
  void WriteCloudCatalog(const std::vector<WireGame>& games, std::uint8_t mask = 0x5A) const {
    dir_.WriteFile(u"B\\lwclient64\\config\\kgame.dat", MaskBytes(CloudCatalog(games), mask));
  }
  /// The folder that drive `letter` (B, E or G) names.
  std::u16string Drive(char16_t letter) const { return dir_.Sub(std::u16string(1, letter)); }
  const TempDir& dir() const { return dir_; }

 private:
  VendorProgramsLock vendorPrograms_;
  TempDir dir_;
};

}  // namespace tsb::test
