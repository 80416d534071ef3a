// Finds the icon image of one game: a vendor's icon file, an image of the
// "eyoo" icon library, or the shell icon of the game's program converted to
// PNG and kept as a file, so that later requests read the file. An icon
// that cannot be kept (the folder read-only or full) is still sent.
#include "icons/icon_resolver.h"

#include <optional>

#include "catalog/diskless_kind.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "platform/shell_icon.h"
#include "platform/text.h"

namespace tsb {

namespace {

constexpr const char* kDispatcherName = "TitleShelfBridge::GetGameIconPath";
constexpr const char16_t* kWriteFailedFormat = u"[%s]写出文件失败(%d):%s";

// How often a file that exists is read before its failed read counts.
constexpr int kReadAttempts = 3;

std::u16string Concat(std::u16string_view a, std::u16string_view b) {
  std::u16string s(a);
  s += b;
  return s;
}

// An id names one file in one folder: no separators, no drive, no dot
// folders, and no zero unit that would cut the path short.
bool IsSingleFileName(std::u16string_view id) {
  if (id == u"." || id == u"..") return false;
  return id.find_first_of(std::u16string_view(u"\\/:\0", 4)) == std::u16string_view::npos;
}

bool ExistsWithoutError(std::u16string_view path) {
  std::uint32_t error = 0;
  return PathExists(path, &error);
}

// Offers one ready file, `idW` followed by `suffix` in `folder`: nullopt
// when nothing exists there; otherwise the file is the answer, true when it
// gave at least one byte (an empty or unreadable file answers false).
// `usuallyThere` picks the cheaper order of the two file-system lookups:
// read first for files that normally exist, ask first for files that
// normally do not.
//
// A read that fails while the file exists is tried again: another request
// may have renamed its extraction into place between the failed read and
// the lookup, and that file is the answer to this request too.
std::optional<bool> ReadExisting(const FileFolder& folder, std::u16string_view idW,
                                 std::u16string_view suffix, std::vector<std::uint8_t>& out,
                                 bool usuallyThere) {
  if (!usuallyThere && !folder.Exists(idW, suffix)) return std::nullopt;
  for (int attempt = 1;; ++attempt) {
    std::int64_t n = folder.ReadBytes(idW, suffix, out);
    if (n > 0) return true;
    if (n == 0) return false;
    if (!folder.Exists(idW, suffix)) {
      if (usuallyThere) return std::nullopt;
      return false;
    }
    if (attempt == kReadAttempts) return false;
  }
}

// Extracts the shell icon of `source` into `png` and stores it as the whole
// file `target`. The file is written under a temporary name and renamed into
// place, so a concurrent request never reads a part of it. True when `png`
// holds the icon: one that cannot be stored (a read-only or full folder) is
// still the answer to this request, and the failure is logged once.
bool ExtractIconTo(IconContext& context, const KindIconFolders& folders,
                   const char16_t* resolverName, std::u16string_view source,
                   const std::u16string& target, std::string& png) {
  if (!ExistsWithoutError(source)) return false;
  if (!GetFileIconPng(source, png) || png.empty()) return false;
  CreateDirectories(ParentPath(target));
  folders.TidyBeforeFirstWrite();
  std::uint32_t error = 0;
  if (!WriteAllAtomic(target, png.data(), static_cast<std::uint32_t>(png.size()), &error)) {
    LogErrorW(context.logger, kWriteFailedFormat, resolverName, static_cast<int>(error),
              target.c_str());
  }
  return true;
}

void Assign(const std::string& bytes, std::vector<std::uint8_t>& out) {
  out.assign(bytes.begin(), bytes.end());
}

// "<id>.ico" in the kind's icon folder below the folder that holds the
// client program's folder.
bool GetGameIconPath_FOLDER(const KindIconFolders& folders, std::u16string_view idW,
                            std::vector<std::uint8_t>& out) {
  return ReadExisting(folders.ready, idW, u".ico", out, true).value_or(false);
}

bool GetGameIconPath_ICAFE8(IconContext& context, const KindIconFolders& folders,
                            std::u16string_view idW, std::vector<std::uint8_t>& out) {
  if (auto found = ReadExisting(folders.ready, idW, u".png", out, false)) return *found;

  const FileFolder& cache = *folders.cache;
  if (auto found = ReadExisting(cache, idW, u".png", out, true)) return *found;

  const StoredGame* record = context.store.FindGame(idW);
  if (record == nullptr) return false;
  const std::u16string cacheFile = cache.FilePath(idW, u".png");
  const std::u16string candidates[] = {
      Concat(record->Path(), record->File()),
      Concat(record->Path2(), record->File()),
  };
  for (const std::u16string& candidate : candidates) {
    std::string png;
    if (ExtractIconTo(context, folders, u"GetGameIconPath_ICAFE8", candidate, cacheFile, png)) {
      Assign(png, out);
      return true;
    }
  }
  return false;
}

bool GetGameIconPath_WZ(IconContext& context, const KindIconFolders& folders,
                        std::u16string_view idW, std::vector<std::uint8_t>& out) {
  const StoredGame* record = context.store.FindGame(idW);
  if (record == nullptr) return false;
  std::u16string_view path2 = record->Path2();
  if (!path2.empty()) return ReadFileBytes(JoinPath(record->Path(), path2), out) > 0;

  if (auto found = ReadExisting(folders.ready, idW, u".ico", out, true)) return *found;
  std::string png;
  if (!ExtractIconTo(context, folders, u"GetGameIconPath_WZ",
                     Concat(record->Path(), record->StartFile()),
                     folders.ready.FilePath(idW, u".ico"), png)) {
    return false;
  }
  Assign(png, out);
  return true;
}

// The kind's icon folders: the ones kept once the catalogue is settled, or,
// while a detection may still change the program paths, ones made for this
// request in `fresh`.
const KindIconFolders& FoldersOf(IconContext& context, const KindTraits& kind,
                                 std::optional<KindIconFolders>& fresh) {
  if (context.folders != nullptr && context.store.CurrentKind()) {
    return context.folders->Of(kind.kind, context.store, context.cacheRoot);
  }
  return fresh.emplace(context.store, kind, context.cacheRoot);
}

// The request's id as wide text in the file system's code page. ASCII
// bytes stand for the same characters in every code page a Windows file
// system uses, so the common all-ASCII id is widened without a conversion.
std::optional<std::u16string> IdToWide(std::string_view id) {
  bool ascii = true;
  for (char c : id) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return ToWide(FileSystemCodePage(), id);
  return std::u16string(id.begin(), id.end());
}

bool CopyEyooIcon(const IconContext& context, std::u16string_view idW,
                  std::vector<std::uint8_t>& out) {
  std::optional<GuidBytes> key = ParseGuid(idW);
  if (!key) return false;
  return context.eyooIcons.CopyIcon(*key, out);
}

// GetGameIconPath without the final clearing: `out` is only defined when
// this returns true. Leaving it untouched until then lets a file be read
// into a vector the caller reuses without zero-filling it first.
bool FindGameIcon(IconContext& context, std::string_view id, std::string_view kindText,
                  std::vector<std::uint8_t>& out) {
  std::optional<std::u16string> idW = IdToWide(id);
  const std::optional<DisklessKind> kind = ParseKind(kindText);
  if (!kind) {
    std::string text(kindText);
    LogError(context.logger, "[%s]DisklessType %s not found", kDispatcherName, text.c_str());
    return false;
  }
  const KindTraits& traits = TraitsOf(*kind);
  // A library image is found by the id's GUID, never by a file name.
  if (traits.iconSource == IconSource::kEyooLibrary) {
    return idW && CopyEyooIcon(context, *idW, out);
  }

  // The id is checked in its wide form: a narrow id in a double-byte code
  // page may carry the byte of a backslash inside one of its characters.
  if (!idW || !IsSingleFileName(*idW)) return false;

  std::optional<KindIconFolders> fresh;
  const KindIconFolders& folders = FoldersOf(context, traits, fresh);
  switch (traits.iconSource) {
    case IconSource::kVendorFolder:
      return GetGameIconPath_FOLDER(folders, *idW, out);
    case IconSource::kIcafe8:
      return GetGameIconPath_ICAFE8(context, folders, *idW, out);
    case IconSource::kWz:
      return GetGameIconPath_WZ(context, folders, *idW, out);
    case IconSource::kEyooLibrary:
      break;
  }
  return false;
}

}  // namespace

bool GetGameIconPath(IconContext& context, std::string_view id, std::string_view kind,
                     std::vector<std::uint8_t>& out) {
  const bool found = FindGameIcon(context, id, kind, out);
  if (!found) out.clear();
  return found;
}

}  // namespace tsb
