// Stored ZIP archives: local headers, the members' bytes, the central
// directory and its end record, with the CRC-32 of zlib.
#include "tools/demo_machine/stored_zip.h"

#include <zlib.h>

#include <cstdint>

#include "tools/fixtures/byte_writer.h"

namespace tsb::demo {

namespace {

using test::PutU16;
using test::PutU32;

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint16_t kVersion = 20;

std::uint32_t Crc32Of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

/// The fields that the local and the central header share, from "version
/// needed" to the extra field's length.
void PutCommonFields(std::string& out, const StoredMember& member, std::uint32_t crc) {
  PutU16(out, kVersion);
  PutU16(out, 0);  // flags
  PutU16(out, 0);  // stored
  PutU16(out, 0);  // time
  PutU16(out, 0x21);  // date: 1980-01-01
  PutU32(out, crc);
  PutU32(out, static_cast<std::uint32_t>(member.content.size()));
  PutU32(out, static_cast<std::uint32_t>(member.content.size()));
  PutU16(out, static_cast<std::uint32_t>(member.name.size()));
  PutU16(out, 0);  // extra field
}

}  // namespace

std::string StoredZip(const std::vector<StoredMember>& members) {
  std::string out;
  std::string directory;
  for (const StoredMember& member : members) {
    const std::uint32_t crc = Crc32Of(member.content);
    const auto offset = static_cast<std::uint32_t>(out.size());
    PutU32(out, kLocalHeader);
    PutCommonFields(out, member, crc);
    out += member.name;
    out += member.content;

    PutU32(directory, kCentralHeader);
    PutU16(directory, kVersion);  // made by
    PutCommonFields(directory, member, crc);
    PutU16(directory, 0);  // comment
    PutU16(directory, 0);  // disk
    PutU16(directory, 0);  // internal attributes
    PutU32(directory, 0);  // external attributes: a file
    PutU32(directory, offset);
    directory += member.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  PutU32(out, kEndOfCentralDirectory);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, static_cast<std::uint32_t>(members.size()));
  PutU16(out, static_cast<std::uint32_t>(members.size()));
  PutU32(out, static_cast<std::uint32_t>(directory.size()));
  PutU32(out, directoryOffset);
  PutU16(out, 0);  // comment
  return out;
}

}  // namespace tsb::demo
