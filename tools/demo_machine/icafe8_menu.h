// The demo "icafe8" cafe's menu file, data\PkgMenuList.dat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsb::demo {

/// One game of the menu; texts are narrow in the ANSI code page, as the
/// vendor's file keeps them.
struct Icafe8MenuGame {
  std::uint32_t id = 0;  ///< 1 to 65535
  std::string name;      ///< at most 32 bytes
  std::string type;      ///< at most 64 bytes
  std::string startFile;
  std::string file;
  std::string path;
  std::string path2;
};

/// The file's bytes: the 4-byte header, then one entry per game in the
/// short-header layout (big-endian numbers, fixed fields padded with zeros,
/// counted folders).
std::string Icafe8MenuFile(const std::vector<Icafe8MenuGame>& games);

}  // namespace tsb::demo
