// Writes minimal PE32+ executables whose only content is icon resources.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/ico_writer.h"

namespace tsb::test {

/// Where the writer put the structures a test may want to damage.
struct PeLayout {
  std::size_t peHeaderOffset = 0;      ///< the "PE\0\0" signature
  std::size_t sectionTableOffset = 0;  ///< the one section header (.rsrc)
  std::size_t resourceOffset = 0;      ///< the root resource directory in the file
};

/// A PE32+ file with one .rsrc section holding one RT_GROUP_ICON per element
/// of `groups` (names 1, 2, ...) and their images as RT_ICON resources (ids
/// 1, 2, ... across all groups). No group gives a file without icons.
std::string WritePeWithIcons(const std::vector<std::vector<IcoEntry>>& groups,
                             PeLayout* layout = nullptr);

}  // namespace tsb::test
