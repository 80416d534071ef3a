// Minimal PE32+ files: DOS header, PE headers, one .rsrc section with the
// three-level resource directory (type, name, language) and the icon data.
#include "tests/support/pe_writer.h"

#include <cstdint>

#include "tests/support/byte_writer.h"

namespace tsb::test {

namespace {

// Builds the executable from the inside out. The icon images and group directories are made first,
// then the resource section, whose offsets are computed before anything is written, and finally
// the headers that state its size. Icons and groups share one leaf numbering, icons first, and the
// language directories, data entries and blobs all follow it. Changing the order or size of one
// part means changing the offset sums too.
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kOptionalHeaderSize = 240;  // PE32+ with 16 data directories

// Writes 16 bytes, the figure used for directory headers in the offset sums. The caller must
// follow it with exactly idCount entries of 8 bytes.
void PutDirectoryHeader(std::string& out, std::uint32_t idCount) {
  PutU32(out, 0);
  PutU32(out, 0);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, 0);  // named entries
  PutU16(out, idCount);
}

std::uint32_t Align(std::uint32_t v, std::uint32_t a) {
  // Rounds up to a multiple of a: 0x201 with 0x200 gives 0x400, while 0x200 stays as it is.
  return (v + a - 1) / a * a;
}

std::uint8_t SizeByte(int side) {
  return static_cast<std::uint8_t>(side >= 256 ? 0 : side);
}

}  // namespace

// Works in passes, since group directories need the image sizes and the section headers need the
// finished section's size. Without any icons or groups the section is just an empty 16-byte root
// directory.
std::string WritePeWithIcons(const std::vector<std::vector<IcoEntry>>& groups, PeLayout* layout) {
  // Resource data blobs: every icon image, then every group directory.
  std::vector<std::string> icons;
  std::vector<std::string> groupData;
  std::uint32_t nextId = 1;
  for (const auto& group : groups) {
    std::string dir;
    PutU16(dir, 0);
    PutU16(dir, 1);
    PutU16(dir, static_cast<std::uint32_t>(group.size()));
    for (const IcoEntry& entry : group) {
      icons.push_back(IconImageData(entry));
      dir.push_back(static_cast<char>(SizeByte(entry.image.width)));
      dir.push_back(static_cast<char>(SizeByte(entry.image.height)));
      dir.push_back(0);
      dir.push_back(0);
      PutU16(dir, 1);
      PutU16(dir, static_cast<std::uint32_t>(BitCountOf(entry.encoding)));
      PutU32(dir, static_cast<std::uint32_t>(icons.back().size()));
      // A group entry ends in a 2-byte icon id where an .ico entry has a 4-byte file offset. Ids
      // count on across groups in the order icons are pushed, so id n refers to icons[n - 1].
      PutU16(dir, nextId++);
    }
    groupData.push_back(dir);
  }

  // The resource section: directories first, then data entries, then blobs.
  const std::uint32_t iconCount = static_cast<std::uint32_t>(icons.size());
  const std::uint32_t groupCount = static_cast<std::uint32_t>(groupData.size());
  const std::uint32_t leafCount = iconCount + groupCount;
  const std::uint32_t typeCount = (iconCount > 0 ? 1u : 0u) + (groupCount > 0 ? 1u : 0u);
  const std::uint32_t rootSize = 16 + 8 * typeCount;
  const std::uint32_t iconNamesAt = rootSize;
  // A type without entries takes no space. For one group of two icons: root 32 bytes, icon names
  // at 32, group names at 64, languages at 88, data entries at 160 and blobs at 208.
  const std::uint32_t groupNamesAt = iconNamesAt + (iconCount > 0 ? 16 + 8 * iconCount : 0);
  const std::uint32_t languagesAt = groupNamesAt + (groupCount > 0 ? 16 + 8 * groupCount : 0);
  const std::uint32_t dataEntriesAt = languagesAt + 24 * leafCount;
  std::uint32_t blobAt = dataEntriesAt + 16 * leafCount;

  std::string rsrc;
  PutDirectoryHeader(rsrc, typeCount);
  if (iconCount > 0) {
    // Resource type 3 is RT_ICON and 14 below is RT_GROUP_ICON. Ids within a directory have to
    // ascend, so icons come first.
    PutU32(rsrc, 3);
    // The high bit marks the target as another directory; the rest is an offset from the start of
    // the section.
    PutU32(rsrc, 0x80000000u | iconNamesAt);
  }
  if (groupCount > 0) {
    PutU32(rsrc, 14);
    PutU32(rsrc, 0x80000000u | groupNamesAt);
  }
  if (iconCount > 0) {
    PutDirectoryHeader(rsrc, iconCount);
    for (std::uint32_t i = 0; i < iconCount; ++i) {
      PutU32(rsrc, i + 1);
      PutU32(rsrc, 0x80000000u | (languagesAt + 24 * i));
    }
  }
  if (groupCount > 0) {
    PutDirectoryHeader(rsrc, groupCount);
    for (std::uint32_t i = 0; i < groupCount; ++i) {
      PutU32(rsrc, i + 1);
      PutU32(rsrc, 0x80000000u | (languagesAt + 24 * (iconCount + i)));
    }
  }
  // Each leaf gets a 24-byte language directory: a header and one entry for 0x409, US English. Its
  // offset has the high bit clear, so it points to a data entry.
  for (std::uint32_t i = 0; i < leafCount; ++i) {
    PutDirectoryHeader(rsrc, 1);
    PutU32(rsrc, 0x409);
    PutU32(rsrc, dataEntriesAt + 16 * i);
  }
  std::vector<const std::string*> blobs;
  for (const std::string& s : icons) blobs.push_back(&s);
  for (const std::string& s : groupData) blobs.push_back(&s);
  for (const std::string* blob : blobs) {
    // Unlike the directory offsets, a data entry holds an address relative to the image base, so
    // the section's address is added.
    PutU32(rsrc, kSectionRva + blobAt);
    PutU32(rsrc, static_cast<std::uint32_t>(blob->size()));
    PutU32(rsrc, 0);
    PutU32(rsrc, 0);
    // Must advance exactly as the append loop below pads. Both start from the same multiple of 8,
    // so each computed address meets its blob.
    blobAt = Align(blobAt + static_cast<std::uint32_t>(blob->size()), 8);
  }
  for (const std::string* blob : blobs) {
    rsrc += *blob;
    rsrc.resize(Align(static_cast<std::uint32_t>(rsrc.size()), 8), '\0');
  }
  const std::uint32_t rsrcSize = static_cast<std::uint32_t>(rsrc.size());

  std::string out(0x40, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  // The field at 0x3C tells the loader where the PE signature is, here directly after the DOS
  // header.
  SetU32(out, 0x3C, 0x40);
  const std::size_t peAt = out.size();
  out += std::string("PE\0\0", 4);
  PutU16(out, 0x8664);  // x86-64
  PutU16(out, 1);       // one section
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU16(out, kOptionalHeaderSize);
  PutU16(out, 0x22);  // executable, large address aware

  const std::size_t optionalAt = out.size();
  out.resize(optionalAt + kOptionalHeaderSize, '\0');
  // Magic 0x20B, low byte first, identifies the PE32+ form.
  out[optionalAt] = 0x0B;
  out[optionalAt + 1] = 0x02;
  SetU32(out, optionalAt + 32, 0x1000);                                 // section alignment
  SetU32(out, optionalAt + 36, kFileAlignment);                         // file alignment
  // Memory size is rounded to the section alignment: a section of 0x1234 bytes gives 0x1000 +
  // 0x2000 = 0x3000.
  SetU32(out, optionalAt + 56, kSectionRva + Align(rsrcSize, 0x1000));  // image size
  SetU32(out, optionalAt + 60, kFileAlignment);                         // header size
  SetU32(out, optionalAt + 108, 16);
  // The data directories start at 112 and take 8 bytes each; index 2 is the resource table, stored
  // as address and size.
  SetU32(out, optionalAt + 112 + 2 * 8, kSectionRva);
  SetU32(out, optionalAt + 112 + 2 * 8 + 4, rsrcSize);

  const std::size_t sectionAt = out.size();
  out += std::string(".rsrc\0\0\0", 8);
  PutU32(out, rsrcSize);
  PutU32(out, kSectionRva);
  PutU32(out, Align(rsrcSize, kFileAlignment));
  PutU32(out, kFileAlignment);
  out.resize(out.size() + 12, '\0');
  PutU32(out, 0x40000040u);  // initialised data, readable
  // The headers end at 368, so this pads them to 0x200, the raw data position given in the section
  // header.
  out.resize(kFileAlignment, '\0');
  out += rsrc;
  out.resize(kFileAlignment + Align(rsrcSize, kFileAlignment), '\0');

  if (layout != nullptr) {
    layout->peHeaderOffset = peAt;
    layout->sectionTableOffset = sectionAt;
    layout->resourceOffset = kFileAlignment;
  }
  return out;
}

}  // namespace tsb::test
