// Writes ZIP archives in memory (for the "nds" menu5.zip fixtures) through
// minizip's zip side, over callbacks that keep the archive in a string.
#pragma once

#include <string>
#include <vector>

namespace tsb::test {

struct ZipMember {
  std::string name;
  std::string content;
  bool directory = false;  ///< sets the directory bit of the external attributes
  bool stored = false;     ///< no compression
};

/// The bytes of an archive holding `members` in this order.
std::string WriteZipArchive(const std::vector<ZipMember>& members);

/// A menu.xml text whose first <sub_1> section lists `hotIds` as gid
/// attributes, followed by a <sub_2> section listing `otherIds`.
std::string MenuXml(const std::vector<std::string>& hotIds,
                    const std::vector<std::string>& otherIds = {});

}  // namespace tsb::test
