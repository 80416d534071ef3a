// A ZIP archive whose members are stored without compression: enough for
// the demo "nds" cafe's menu archive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsb::demo {

struct StoredMember {
  std::string name;  ///< as the archive names it, '/' between folders
  std::string content;
};

/// The bytes of an archive holding `members` in this order, each stored
/// (method 0) with its CRC-32, and the central directory after them.
std::string StoredZip(const std::vector<StoredMember>& members);

}  // namespace tsb::demo
