// Writes ZIP archives in memory through minizip's zip side.
#include "tests/support/menu_zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

namespace tsb::test {

namespace {

// Holds the archive while minizip writes it: the callbacks below act as file operations on this
// growable string and its cursor. WriteZipArchive passes the stream as the opaque pointer, opens
// the archive, adds the members one after another and closes it before taking the bytes. MenuXml
// separately builds a menu text that can serve as a member's content.
struct MemoryStream {
  std::string bytes;
  std::size_t position = 0;
};

// The opaque pointer doubles as the stream handle, so the other callbacks receive the MemoryStream
// directly. File name and mode are ignored.
voidpf OpenMemory(voidpf opaque, const void*, int) {
  return opaque;
}

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* memory = static_cast<MemoryStream*>(stream);
  // A read that reaches the end is cut short, and the smaller count tells minizip how much it got.
  std::size_t count = std::min<std::size_t>(size, memory->bytes.size() - memory->position);
  std::memcpy(buffer, memory->bytes.data() + memory->position, count);
  memory->position += count;
  return static_cast<uLong>(count);
}

uLong WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* memory = static_cast<MemoryStream*>(stream);
  // The string grows only when a write passes its end. After a seek backwards, existing bytes are
  // overwritten in place, which minizip relies on to fill in a member's CRC and sizes once they
  // are known.
  if (memory->position + size > memory->bytes.size()) {
    memory->bytes.resize(memory->position + size);
  }
  std::memcpy(memory->bytes.data() + memory->position, buffer, size);
  memory->position += size;
  return size;
}

ZPOS64_T TellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryStream*>(stream)->position;
}

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* memory = static_cast<MemoryStream*>(stream);
  ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? memory->position
                  : origin == ZLIB_FILEFUNC_SEEK_END ? memory->bytes.size()
                                                     : 0;
  // The offset is unsigned, but adding it to the base wraps modulo 2^64, so a negative distance
  // converted to it still moves backwards.
  memory->position = static_cast<std::size_t>(base + offset);
  return 0;
}

// Nothing to release: the stream is a local of WriteZipArchive and is still read after closing.
int CloseMemory(voidpf, voidpf) {
  return 0;
}
int ErrorMemory(voidpf, voidpf) {
  return 0;
}

}  // namespace

std::string WriteZipArchive(const std::vector<ZipMember>& members) {
  MemoryStream memory;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteMemory;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = ErrorMemory;
  functions.opaque = &memory;
  zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) {
    ADD_FAILURE() << "zipOpen2_64 failed";
    return {};
  }
  for (const ZipMember& member : members) {
    zip_fileinfo info{};
    // These are the DOS attribute bits: 0x10 for a directory, 0x20 for an ordinary archive file.
    info.external_fa = member.directory ? 0x10 : 0x20;
    // Method 0 stores the bytes unchanged, and the compression level then has no effect.
    int method = member.stored ? 0 : Z_DEFLATED;
    EXPECT_EQ(zipOpenNewFileInZip(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  method, Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    // An empty member, such as a directory, still gets its header from the open and close calls.
    if (!member.content.empty()) {
      EXPECT_EQ(zipWriteInFileInZip(zip, member.content.data(),
                                    static_cast<unsigned>(member.content.size())),
                ZIP_OK);
    }
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  // Closing writes the central directory, so the bytes form a complete archive only from here on.
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  return memory.bytes;
}

std::string MenuXml(const std::vector<std::string>& hotIds,
                    const std::vector<std::string>& otherIds) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<menu>\r\n<sub_1>\r\n";
  // Ids go into the attribute as they are, without XML escaping, so they must not contain quotes,
  // ampersands or angle brackets.
  for (const std::string& id : hotIds) xml += "  <game gid=\"" + id + "\" hot=\"1\"/>\r\n";
  xml += "</sub_1>\r\n<sub_2>\r\n";
  for (const std::string& id : otherIds) xml += "  <game gid=\"" + id + "\"/>\r\n";
  xml += "</sub_2>\r\n</menu>\r\n";
  return xml;
}

}  // namespace tsb::test
