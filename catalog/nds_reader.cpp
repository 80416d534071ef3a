// Reads the "nds" catalogue and the hot ids of its menu archive.
#include "catalog/nds_reader.h"

#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "catalog/game_writer.h"
#include "catalog/hot_list_bound.h"
#include "catalog/wire_walk.h"
#include "platform/byte_cursor.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tsb {

namespace {

constexpr std::uint64_t kTagIgnored = 10;
constexpr std::uint64_t kTagGame = 18;
constexpr char kMenuMember[] = "upload/res/menu.xml";
constexpr unsigned long kDirectoryAttribute = 0x10;
// A menu is a few kilobytes; an entry claiming more is not a menu, and its
// size must not turn into an allocation of that size.
constexpr ZPOS64_T kMaxMenuSize = 64u * 1024 * 1024;

// minizip reaches the archive through these callbacks, so the archive is
// opened by our own file layer: the narrow path minizip hands back is turned
// into the wide path again in the same code page it was made with.
voidpf OpenArchive(voidpf, const void* filename, int mode) {
  if (filename == nullptr || (mode & ZLIB_FILEFUNC_MODE_READ) == 0 ||
      (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) {
    return nullptr;
  }
  std::optional<std::u16string> wide =
      ToWide(FileSystemCodePage(), static_cast<const char*>(filename));
  if (!wide) return nullptr;
  auto file = std::make_unique<ReadOnlyFile>();
  if (!file->Open(*wide)) return nullptr;
  return file.release();
}

uLong ReadArchive(voidpf, voidpf stream, void* buffer, uLong size) {
  std::int64_t read = static_cast<ReadOnlyFile*>(stream)->Read(buffer, size);
  return read < 0 ? 0 : static_cast<uLong>(read);
}

uLong WriteArchive(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T TellArchive(voidpf, voidpf stream) {
  std::int64_t position = static_cast<ReadOnlyFile*>(stream)->Tell();
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  SeekOrigin from = SeekOrigin::kBegin;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      from = SeekOrigin::kBegin;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      from = SeekOrigin::kCurrent;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      from = SeekOrigin::kEnd;
      break;
    default:
      return -1;
  }
  return static_cast<ReadOnlyFile*>(stream)->Seek(static_cast<std::int64_t>(offset), from) ? 0 : -1;
}

int CloseArchive(voidpf, voidpf stream) {
  delete static_cast<ReadOnlyFile*>(stream);
  return 0;
}

int ArchiveError(voidpf, voidpf stream) {
  return static_cast<ReadOnlyFile*>(stream)->HasError() ? 1 : 0;
}

struct UnzipCloser {
  void operator()(void* archive) const { unzClose(archive); }
};
using UnzipArchive = std::unique_ptr<void, UnzipCloser>;

UnzipArchive OpenUnzip(const std::string& narrowPath) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenArchive;
  functions.zread_file = ReadArchive;
  functions.zwrite_file = WriteArchive;
  functions.ztell64_file = TellArchive;
  functions.zseek64_file = SeekArchive;
  functions.zclose_file = CloseArchive;
  functions.zerror_file = ArchiveError;
  functions.opaque = nullptr;
  return UnzipArchive(unzOpen2_64(narrowPath.c_str(), &functions));
}

// Reads the menu member of the archive. nullopt when reading it failed; an
// empty text when the archive holds no menu.
std::optional<std::string> ReadMenuText(unzFile archive) {
  std::string text;
  do {
    if (unzOpenCurrentFile(archive) != UNZ_OK) break;
    unz_file_info64 info{};
    char name[261] = {};
    if (unzGetCurrentFileInfo64(archive, &info, name, 260, nullptr, 0, nullptr, 0) != UNZ_OK) {
      unzCloseCurrentFile(archive);
      break;
    }
    if ((info.external_fa & kDirectoryAttribute) == 0) {
      if (EqualsIgnoreAsciiCase(name, kMenuMember)) {
        if (info.uncompressed_size > kMaxMenuSize) {
          unzCloseCurrentFile(archive);
          return std::nullopt;
        }
        text.assign(static_cast<std::size_t>(info.uncompressed_size), '\0');
        int read = text.empty() ? 0
                                : unzReadCurrentFile(archive, text.data(),
                                                     static_cast<unsigned>(text.size()));
        if (read < 0) {
          unzCloseCurrentFile(archive);
          return std::nullopt;
        }
        // A member shorter than its header says keeps only what it holds.
        text.resize(static_cast<std::size_t>(read));
        // Closing a member read to its end checks its CRC: a menu whose bytes
        // are not the ones archived (an archive rewritten while read) is no
        // menu.
        if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) return std::nullopt;
        continue;  // on to the next entry, the member already closed
      } else if (!text.empty()) {
        unzCloseCurrentFile(archive);
        break;
      }
    }
    unzCloseCurrentFile(archive);
  } while (unzGoToNextFile(archive) == UNZ_OK);
  return text;
}

}  // namespace

ReadResult ParseNdsCatalog(std::span<const std::uint8_t> data, std::u16string_view programPath,
                           GameCatalog& games) {
  // The texts in the order of the game's fields, the order in which the
  // writer takes them.
  static constexpr WireTextField kTextFields[] = {
      {26, GameField::kName},
      {98, GameField::kPath},
      {42, GameField::kStartFile},
      {114, GameField::kFile},
  };
  static const WireTextTable kTexts{std::span<const WireTextField>(kTextFields)};
  const std::u16string linkPrefix = u"\"" + std::u16string(programPath) + u"\" /gid=";

  ByteCursor cursor(data);
  WireEntryValues values;
  GameWriter writer(games);
  std::size_t entries = 0;
  // Whether a top-level tag was neither of the format's two fields.
  bool foreign = false;
  // A top-level field whose tag or length is cut off by the end of the
  // data, or whose length runs past it, is a file that ends inside an
  // entry: the vendor was still writing it, or it is no catalogue at all.
  while (!cursor.AtEnd()) {
    const std::size_t fieldStart = cursor.position();
    TopLevelField field;
    if (!ReadTopLevelField(cursor, {kTagIgnored, kTagGame}, field)) {
      return ReadResult::Truncated(fieldStart, data.size(), entries);
    }
    if (field.tag == kTagIgnored) {
      cursor.Skip(field.length);
      continue;
    }
    // Any other tag is not a field of interest: the next byte is read as the
    // next tag.
    if (field.tag != kTagGame) {
      foreign = true;
      continue;
    }
    const std::uint64_t length = field.length;
    // The next field starts where the entry ends, whatever its values
    // claimed.
    const std::size_t entryEnd = cursor.position() + static_cast<std::size_t>(length);
    ScanWireGameEntry(cursor, length, kTexts, values);
    cursor.Seek(entryEnd);
    ++entries;

    writer.Begin();
    if (values.id) writer.SetDecimal(GameField::kId, *values.id);
    for (std::size_t i = 0; i < std::size(kTextFields); ++i) {
      writer.SetUtf8(kTextFields[i].field, values.texts[i]);
    }
    writer.Append(GameField::kLink, linkPrefix);
    writer.Append(GameField::kLink, writer.Text(GameField::kId));
    writer.End();
  }
  // Bytes that hold no game and are not the format's fields are no
  // catalogue (a damaged or foreign file): detection goes on to the next
  // system instead of serving an empty shelf. A file of the header alone is
  // an empty catalogue.
  if (entries == 0 && foreign) return ReadResult::NoGameEntry(data.size());
  return ReadResult::Success(entries);
}

std::vector<std::string> ExtractMenuHotIds(std::string_view menuText, std::size_t* dropped) {
  static constexpr std::string_view kOpen = "<sub_1>";
  static constexpr std::string_view kClose = "</sub_1>";
  static constexpr std::string_view kGid = "gid=\"";
  std::vector<std::string> ids;
  // Values past the bound are only counted, never copied.
  std::size_t past = 0;
  const std::size_t start = menuText.find(kOpen);
  if (start != std::string_view::npos) {
    std::size_t stop = menuText.find(kClose, start + kOpen.size());
    std::string_view section = menuText.substr(
        start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
    std::size_t at = 0;
    while (true) {
      std::size_t gid = section.find(kGid, at);
      if (gid == std::string_view::npos) break;
      std::size_t valueStart = gid + kGid.size();
      std::size_t quote = section.find('"', valueStart);
      if (quote == std::string_view::npos) {
        AppendBounded(ids, section.substr(valueStart), past);
        break;
      }
      AppendBounded(ids, section.substr(valueStart, quote - valueStart), past);
      at = quote + 1;
    }
  }
  if (dropped != nullptr) *dropped = past;
  return ids;
}

ReadResult GetGameList_NDS(GameStore& store, Logger& logger, std::u16string_view catalogPath) {
  GameCatalog games;
  const ReadResult result = ParseWholeFile(catalogPath, [&](std::span<std::uint8_t> bytes) {
    return ParseNdsCatalog(bytes, store.ProgramPath(DisklessKind::kNds), games);
  });
  if (!result) {
    LogReadFailure(logger, u"GetGameList_NDS", catalogPath, result);
    return result;
  }
  store.AddGames(std::move(games));
  return result;
}

bool GetHotGames_NDS(GameStore& store, Logger& logger, std::u16string_view configFolder) {
  const std::u16string archivePath = JoinPath(configFolder, u"menu5.zip");
  std::optional<std::string> narrowPath = ToNarrow(FileSystemCodePage(), archivePath);
  if (!narrowPath) return false;
  // The menu counts only when the archive did not change while it was read.
  std::optional<std::string> text;
  const bool read = ReadWhileUnchanged(archivePath, [&] {
    UnzipArchive archive = OpenUnzip(*narrowPath);
    if (!archive || unzGoToFirstFile(archive.get()) != UNZ_OK) return false;
    text = ReadMenuText(archive.get());
    return text.has_value();
  });
  if (!read || text->empty()) return false;
  std::size_t dropped = 0;
  std::vector<std::string> ids = ExtractMenuHotIds(*text, &dropped);
  if (ids.empty()) return false;
  if (dropped != 0) LogHotListCut(logger, "GetHotGames_NDS", ids.size() + dropped);
  store.HotLists().nds = std::move(ids);
  return true;
}

}  // namespace tsb
