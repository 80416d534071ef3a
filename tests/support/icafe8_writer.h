// Writes "icafe8" PkgMenuList.dat fixtures: a 4-byte header and game entries
// in the long-header or short-header layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb::test {

/// One entry; texts are narrow bytes as the file stores them (see Ansi).
struct Icafe8Entry {
  std::uint32_t id = 0;
  std::string name;         ///< fixed field of 33 bytes
  std::string type;         ///< fixed field of 65 bytes
  std::string startFile;    ///< fixed field of 65 bytes
  std::string file;         ///< fixed field of 65 bytes
  std::uint8_t flag = 1;    ///< the layout flag as stored
  bool longHeader = false;  ///< lay the entry out with the 5 extra bytes
  std::string path;         ///< counted field
  std::string path2;        ///< counted field
  std::string block;        ///< the counted block that is not used
};

/// Converts UTF-8 test text to the ANSI code page (GBK on the test setup).
std::string Ansi(std::string_view utf8);

/// The bytes of one entry. Fixed fields are padded with zeros; a text as
/// long as its field fills it without a zero.
std::string Icafe8EntryBytes(const Icafe8Entry& entry);

/// The 4-byte header.
std::string Icafe8Header();

}  // namespace tsb::test
