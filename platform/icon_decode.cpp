// Icon images from .ico files and PE icon resources, decoded to BGRA pixels.
//
// Both containers hold a directory of images of several sizes and depths;
// each image is either a PNG file or a headerless BMP (BITMAPINFOHEADER with
// a doubled height, the colour rows, then the 1-bit AND mask). Every offset
// and size read from the file is checked against the buffer before use.
#include "platform/icon_decode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "platform/byte_cursor.h"

namespace tsb {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The eight bytes every PNG file starts with. A BMP image starts with its header size instead, so
// this prefix alone tells the two image forms apart.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A group resource holds only a directory; the pixels of each image sit in a separate icon
// resource that the group names by id, so both types are needed to collect one icon.
constexpr std::uint32_t kResourceTypeIcon = 3;
constexpr std::uint32_t kResourceTypeGroupIcon = 14;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
// Decoding a hostile file must stay cheap: only this many images of a
// directory are tried before the icon is given up.
constexpr std::size_t kMaxDecodeAttempts = 8;

bool IsPng(Bytes bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// The seek and the read can each fail, and both end in nullopt, so callers may pass an offset
// taken straight from the file and test one result.
std::optional<std::uint32_t> U32At(Bytes bytes, std::size_t offset) {
  ByteCursor c(bytes);
  if (!c.Seek(offset)) return std::nullopt;
  return c.ReadU32LittleEndian();
}

std::optional<std::uint16_t> U16At(Bytes bytes, std::size_t offset) {
  ByteCursor c(bytes);
  if (!c.Seek(offset)) return std::nullopt;
  return c.ReadU16LittleEndian();
}

// Comparing the size with what is left after the offset avoids adding two file values that could
// wrap. With 100 bytes, offset 90 and size 20, 20 > 10 gives nullopt. Offset 100 with size 0
// passes and gives an empty span.
std::optional<Bytes> SubSpan(Bytes bytes, std::uint64_t offset, std::uint64_t size) {
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// ---- image candidates -------------------------------------------------------

struct Candidate {
  // A view into the caller's buffer, not a copy, so the buffer must outlive the candidate.
  Bytes data;
  std::int32_t width = 0;
  std::int32_t bitCount = 0;
  // The image's position in its directory; it settles ties between images of equal width and depth
  // in favour of the earlier one.
  std::size_t order = 0;
};

// Reads the size and depth an image really has (the directory's own values
// are often wrong). False for data that is no icon image we can decode.
bool DescribeImage(Bytes data, Candidate& out) {
  out.data = data;
  if (IsPng(data)) {
    // Width and height are the first fields of the PNG header chunk: 8 signature bytes, 4 of chunk
    // length and 4 of chunk type put them at offset 16, in big-endian order.
    ByteCursor c(data, 16);
    auto w = c.ReadU32BigEndian();
    auto h = c.ReadU32BigEndian();
    if (!w || !h || *w == 0 || *h == 0 || *w > kMaxIconSide || *h > kMaxIconSide) return false;
    out.width = static_cast<std::int32_t>(*w);
    // PNG images rank as 32-bit, so at equal width they tie with 32-bit bitmaps and come before
    // lower depths.
    out.bitCount = 32;
    return true;
  }
  ByteCursor c(data);
  auto headerSize = c.ReadU32LittleEndian();
  auto width = c.ReadU32LittleEndian();
  // Steps over the height (4 bytes) and the planes (2) to reach the depth. The height and the
  // compression are not judged here; DecodeIconBitmap refuses bad ones later, at the cost of one
  // decode attempt.
  if (!c.Skip(6)) return false;
  auto bitCount = c.ReadU16LittleEndian();
  if (!headerSize || !width || !bitCount || *headerSize < kBitmapInfoHeaderSize) return false;
  std::int32_t w = static_cast<std::int32_t>(*width);
  // The signed view turns widths of 0x80000000 and above negative, so one test refuses them
  // together with zero.
  if (w <= 0 || w > kMaxIconSide) return false;
  switch (*bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  out.width = w;
  out.bitCount = *bitCount;
  return true;
}

bool DecodeCandidates(std::vector<Candidate>& candidates, PngImageDecoder decodePng,
                      IconImage& out) {
  // Best first: wider, then deeper, then earlier in the directory. A 48-pixel 8-bit image
  // therefore goes before a 32-pixel 32-bit one. The loop below relies on this order, because it
  // returns the first image that decodes.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.width != b.width) return a.width > b.width;
                     if (a.bitCount != b.bitCount) return a.bitCount > b.bitCount;
                     return a.order < b.order;
                   });
  std::size_t attempts = 0;
  for (const Candidate& candidate : candidates) {
    if (attempts == kMaxDecodeAttempts) break;
    if (IsPng(candidate.data)) {
      // Without a PNG decoder the image is passed over before the counter moves, so skipped PNGs
      // do not use up the attempts left for bitmaps.
      if (decodePng == nullptr) continue;
      ++attempts;
      // The decoder fills a local image, so a failed or refused result never reaches `out`.
      IconImage image;
      // The decoder's result is checked again rather than taken on its word: callers index `bgra`
      // by width and height, so its size must match exactly, for example 256 * 256 * 4 = 262144
      // bytes.
      if (decodePng(candidate.data, image) && image.width > 0 && image.height > 0 &&
          image.width <= kMaxIconSide && image.height <= kMaxIconSide &&
          image.bgra.size() ==
              static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        image.colour32 = true;
        out = std::move(image);
        return true;
      }
      continue;
    }
    ++attempts;
    // DecodeIconBitmap writes to `out` only after its last check, so a failed attempt leaves
    // nothing behind for the next one.
    if (DecodeIconBitmap(candidate.data, out)) return true;
  }
  return false;
}

// ---- .ico files -------------------------------------------------------------

bool CollectIcoImages(Bytes bytes, std::vector<Candidate>& candidates) {
  ByteCursor c(bytes);
  auto reserved = c.ReadU16LittleEndian();
  auto type = c.ReadU16LittleEndian();
  auto count = c.ReadU16LittleEndian();
  // A wrong header gives up the whole file. Inside the loop, a directory cut short does so too,
  // while an entry whose data lies outside the file or cannot be described is merely left out.
  if (!reserved || !type || !count || *reserved != 0 || *type != 1) return false;
  for (std::size_t i = 0; i < *count; ++i) {
    // A directory entry is 16 bytes: 8 of size and depth hints, which are ignored because
    // DescribeImage reads the image itself, then the data size and its offset from the start of
    // the file.
    if (!c.Skip(8)) return false;
    auto size = c.ReadU32LittleEndian();
    auto offset = c.ReadU32LittleEndian();
    if (!size || !offset) return false;
    auto data = SubSpan(bytes, *offset, *size);
    if (!data) continue;
    Candidate candidate;
    candidate.order = i;
    if (DescribeImage(*data, candidate)) candidates.push_back(candidate);
  }
  return true;
}

// ---- PE files ---------------------------------------------------------------

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
};

// Finds resource data in a PE file. Parse must succeed before the other methods are used, and is
// meant to run once, since it appends to the section list. Resources are reached through three
// directory levels: TypeDirectory reads the type and name levels, FirstLanguageData the language
// level. The depth is fixed, so entries that point back to an earlier directory cannot cause
// endless walking. The object keeps views only; the file buffer must outlive it and the spans it
// returns.
class PeImage {
 public:
  explicit PeImage(Bytes bytes) : bytes_(bytes) {}

  // Reads the headers and the section table; finds the resource directory.
  bool Parse() {
    // 0x40 bytes is the full DOS header, whose last four bytes, at 0x3C, hold the offset of the PE
    // header.
    if (bytes_.size() < 0x40 || bytes_[0] != 'M' || bytes_[1] != 'Z') return false;
    auto peOffset = U32At(bytes_, 0x3C);
    if (!peOffset) return false;
    ByteCursor c(bytes_);
    if (!c.Seek(*peOffset)) return false;
    auto signature = c.ReadU32LittleEndian();
    // The letters "PE" and two zero bytes, read as a little-endian number.
    if (!signature || *signature != 0x00004550u) return false;
    if (!c.Skip(2)) return false;  // machine
    auto sectionCount = c.ReadU16LittleEndian();
    if (!c.Skip(12)) return false;  // time stamp, symbol table
    auto optionalSize = c.ReadU16LittleEndian();
    if (!sectionCount || !optionalSize || !c.Skip(2)) return false;
    std::size_t optionalStart = c.position();

    auto magic = U16At(bytes_, optionalStart);
    if (!magic) return false;
    std::size_t countOffset = 0;
    // The two optional header forms, 32-bit and 64-bit, differ in the width of some fields, which
    // moves the directory count from offset 92 to 108.
    if (*magic == 0x10B) {
      countOffset = 92;
    } else if (*magic == 0x20B) {
      countOffset = 108;
    } else {
      return false;
    }
    // The resource directory is the third data directory entry.
    std::size_t resourceEntry = countOffset + 4 + 2 * 8;
    // The entry must lie inside the optional header's stated size, or the bytes read would belong
    // to the section table. For the 32-bit form the entry starts at 92 + 4 + 16 = 112, so at least
    // 120 bytes are needed.
    if (*optionalSize < resourceEntry + 8) return false;
    auto directoryCount = U32At(bytes_, optionalStart + countOffset);
    auto resourceRva = U32At(bytes_, optionalStart + resourceEntry);
    if (!directoryCount || !resourceRva || *directoryCount < 3 || *resourceRva == 0) return false;

    ByteCursor table(bytes_);
    // The section table starts where the optional header's stated size ends, not after a fixed
    // length.
    if (!table.Seek(optionalStart + *optionalSize)) return false;
    // Checked before the reserve and the loop: a table row is 12 + 4 + 4 + 4 + 16 = 40 bytes, so
    // with all rows present the reads below cannot come back empty and are dereferenced directly.
    if (std::uint64_t{*sectionCount} * 40 > table.remaining()) return false;
    sections_.reserve(*sectionCount);
    for (std::size_t i = 0; i < *sectionCount; ++i) {
      table.Skip(12);  // name, virtual size
      Section s;
      s.virtualAddress = *table.ReadU32LittleEndian();
      s.rawSize = *table.ReadU32LittleEndian();
      s.rawPointer = *table.ReadU32LittleEndian();
      table.Skip(16);
      sections_.push_back(s);
    }
    // MapRva searches `sections_`, so this must come after the table has been read.
    auto resources = MapRva(*resourceRva);
    if (!resources) return false;
    resources_ = *resources;
    return true;
  }

  // The file bytes from `rva` to the end of its section's raw data.
  std::optional<Bytes> MapRva(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      // Also keeps the subtraction below from wrapping.
      if (rva < s.virtualAddress) continue;
      std::uint64_t delta = rva - s.virtualAddress;
      if (delta >= s.rawSize) continue;
      // With a section at address 0x3000 stored at 0x1200, rva 0x3010 gives 0x10 + 0x1200 =
      // 0x1210. The 64-bit sum cannot wrap.
      std::uint64_t offset = std::uint64_t{s.rawPointer} + delta;
      if (offset >= bytes_.size()) continue;
      // A section may claim more raw data than the file has, so the span ends at whichever comes
      // first.
      std::uint64_t available = std::min<std::uint64_t>(s.rawSize - delta, bytes_.size() - offset);
      return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(available));
    }
    return std::nullopt;
  }

  struct DirectoryEntry {
    std::uint32_t id = 0;
    // For a named entry `id` holds the offset of the name's text, not a number, so it must not be
    // compared with resource ids.
    bool named = false;
    bool subdirectory = false;
    std::uint32_t target = 0;
  };

  // The entries of the resource directory at `offset` in the resource data.
  bool ReadDirectory(std::uint32_t offset, std::vector<DirectoryEntry>& entries) const {
    entries.clear();
    ByteCursor c(resources_);
    // Offsets count from the start of the resource data, not from the directory that holds them.
    if (!c.Seek(offset) || !c.Skip(12)) return false;
    auto namedCount = c.ReadU16LittleEndian();
    auto idCount = c.ReadU16LittleEndian();
    if (!namedCount || !idCount) return false;
    std::size_t total = std::size_t{*namedCount} + *idCount;
    // Each entry takes 8 bytes. Proving that all are present bounds the reserve and lets the loop
    // dereference its reads unchecked.
    if (std::uint64_t{total} * 8 > c.remaining()) return false;
    entries.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
      std::uint32_t name = *c.ReadU32LittleEndian();
      std::uint32_t target = *c.ReadU32LittleEndian();
      DirectoryEntry e;
      e.named = (name & 0x80000000u) != 0;
      e.id = name & 0x7FFFFFFFu;
      // The top bit of the target chooses between another directory and a data entry; the other 31
      // bits are the offset in both cases.
      e.subdirectory = (target & 0x80000000u) != 0;
      e.target = target & 0x7FFFFFFFu;
      entries.push_back(e);
    }
    return true;
  }

  // The data of the first language of the resource whose name directory
  // entry is `entry`.
  std::optional<Bytes> FirstLanguageData(const DirectoryEntry& entry) const {
    if (!entry.subdirectory) return std::nullopt;
    std::vector<DirectoryEntry> languages;
    if (!ReadDirectory(entry.target, languages) || languages.empty()) return std::nullopt;
    const DirectoryEntry& language = languages.front();
    if (language.subdirectory) return std::nullopt;
    // The data entry starts with an address and a size. The address is relative to the loaded
    // image, unlike the directory offsets, so it goes through MapRva over the whole file.
    auto rva = U32At(resources_, language.target);
    auto size = U32At(resources_, std::size_t{language.target} + 4);
    if (!rva || !size) return std::nullopt;
    auto mapped = MapRva(*rva);
    if (!mapped || *size > mapped->size()) return std::nullopt;
    return mapped->first(*size);
  }

  // The name directory of resource type `type`.
  bool TypeDirectory(std::uint32_t type, std::vector<DirectoryEntry>& names) const {
    std::vector<DirectoryEntry> types;
    // Offset 0 is the root directory, whose entries are the resource types.
    if (!ReadDirectory(0, types)) return false;
    for (const DirectoryEntry& e : types) {
      if (!e.named && e.id == type && e.subdirectory) return ReadDirectory(e.target, names);
    }
    return false;
  }

 private:
  Bytes bytes_;
  Bytes resources_;
  std::vector<Section> sections_;
};

bool CollectPeImages(Bytes bytes, std::vector<Candidate>& candidates) {
  PeImage pe(bytes);
  if (!pe.Parse()) return false;

  // The shell shows a program's first icon group.
  std::vector<PeImage::DirectoryEntry> groups;
  if (!pe.TypeDirectory(kResourceTypeGroupIcon, groups) || groups.empty()) return false;
  auto group = pe.FirstLanguageData(groups.front());
  if (!group) return false;

  std::vector<PeImage::DirectoryEntry> icons;
  if (!pe.TypeDirectory(kResourceTypeIcon, icons)) return false;
  // Group entries refer to images by number only. Named entries would put text offsets among the
  // ids and could match by accident.
  std::erase_if(icons, [](const PeImage::DirectoryEntry& e) { return e.named; });
  // Sorted for the binary search below. The stable sort keeps directory order among equal ids, so
  // lower_bound finds the first of them.
  std::stable_sort(icons.begin(), icons.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });

  ByteCursor c(*group);
  auto reserved = c.ReadU16LittleEndian();
  auto type = c.ReadU16LittleEndian();
  auto count = c.ReadU16LittleEndian();
  if (!reserved || !type || !count || *reserved != 0 || *type != 1) return false;
  for (std::size_t i = 0; i < *count; ++i) {
    // A group entry is 14 bytes: 12 of hints, including a data size that is not used, then the
    // 16-bit id that stands where an .ico file has an offset.
    if (!c.Skip(12)) return false;
    auto id = c.ReadU16LittleEndian();
    if (!id) return false;
    auto found = std::lower_bound(icons.begin(), icons.end(), std::uint32_t{*id},
                                  [](const auto& e, std::uint32_t v) { return e.id < v; });
    // An id with no icon resource drops that image only; the rest of the group is still collected.
    if (found == icons.end() || found->id != *id) continue;
    auto data = pe.FirstLanguageData(*found);
    if (!data) continue;
    Candidate candidate;
    candidate.order = i;
    if (DescribeImage(*data, candidate)) candidates.push_back(candidate);
  }
  return true;
}

// ---- BMP images -------------------------------------------------------------

struct Rgb {
  // Declared in file order, because the palette loop fills it by position from the stored blue,
  // green, red bytes.
  std::uint8_t b = 0, g = 0, r = 0;
};

}  // namespace

IconContainer DetectIconContainer(std::span<const std::uint8_t> bytes) {
  // These are the first two .ico header fields, reserved 0 and type 1, as little-endian 16-bit
  // numbers.
  if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0) {
    return IconContainer::kIco;
  }
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return IconContainer::kPe;
  return IconContainer::kNone;
}

bool DecodeLargestIcon(std::span<const std::uint8_t> bytes, PngImageDecoder decodePng,
                       IconImage& out) {
  std::vector<Candidate> candidates;
  switch (DetectIconContainer(bytes)) {
    case IconContainer::kIco:
      if (!CollectIcoImages(bytes, candidates)) return false;
      break;
    case IconContainer::kPe:
      if (!CollectPeImages(bytes, candidates)) return false;
      break;
    case IconContainer::kNone:
      return false;
  }
  // The list may be empty here, as the collectors succeed even when no image was usable;
  // DecodeCandidates then returns false.
  return DecodeCandidates(candidates, decodePng, out);
}

bool DecodeIconBitmap(std::span<const std::uint8_t> bytes, IconImage& out) {
  ByteCursor c(bytes);
  auto headerSize = c.ReadU32LittleEndian();
  auto widthField = c.ReadU32LittleEndian();
  auto heightField = c.ReadU32LittleEndian();
  auto planes = c.ReadU16LittleEndian();
  auto bitCountField = c.ReadU16LittleEndian();
  auto compression = c.ReadU32LittleEndian();
  if (!c.Skip(12)) return false;  // image size, resolution
  auto coloursUsed = c.ReadU32LittleEndian();
  if (!headerSize || !widthField || !heightField || !planes || !bitCountField || !compression ||
      !coloursUsed) {
    return false;
  }
  // Seeking by the stated size steps over any fields of a longer header, so that the palette or
  // the colour rows come next.
  if (*headerSize < kBitmapInfoHeaderSize || !c.Seek(*headerSize)) return false;
  if (*compression != kBiRgb) return false;

  const auto width = static_cast<std::int32_t>(*widthField);
  // The height counts the colour rows and the mask rows together.
  const auto doubledHeight = static_cast<std::int32_t>(*heightField);
  // A negative height, which marks top-down rows in ordinary bitmaps, is refused here. The least
  // value, 2, is one colour row and one mask row.
  if (width <= 0 || width > kMaxIconSide || doubledHeight < 2 || doubledHeight > 2 * kMaxIconSide) {
    return false;
  }
  const std::int32_t height = doubledHeight / 2;
  const std::uint32_t bitCount = *bitCountField;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return false;
  }

  // Starts out all black, so a pixel index beyond a short stored palette reads black instead of
  // leftover data.
  std::array<Rgb, 256> palette{};
  if (bitCount <= 8) {
    std::uint32_t maxColours = 1u << bitCount;
    // Zero means a full palette, for example 16 colours at 4 bits.
    std::uint64_t stored = *coloursUsed == 0 ? maxColours : *coloursUsed;
    auto table = c.ReadBytes(stored * 4);
    if (!table) return false;
    // A table longer than the depth can index is read in full, to leave the cursor at the colour
    // rows, but only the reachable entries are kept.
    std::size_t usable = static_cast<std::size_t>(std::min<std::uint64_t>(stored, maxColours));
    for (std::size_t i = 0; i < usable; ++i) {
      palette[i] = Rgb{(*table)[i * 4], (*table)[i * 4 + 1], (*table)[i * 4 + 2]};
    }
  } else if (*coloursUsed != 0) {
    // An optional colour table of a true-colour bitmap carries nothing we use.
    if (!c.Skip(std::uint64_t{*coloursUsed} * 4)) return false;
  }

  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Rows are padded to 4 bytes. At 24 bits, 15 pixels are 360 bits: (360 + 31) / 32 = 12 words, so
  // 48 bytes, 3 of them padding.
  const std::size_t colourStride = (w * bitCount + 31) / 32 * 4;
  const std::size_t maskStride = (w + 31) / 32 * 4;
  auto colourRows = c.ReadBytes(std::uint64_t{colourStride} * h);
  if (!colourRows) return false;
  // Some writers leave the mask out of 32-bit images; its absence means no
  // pixel is masked.
  auto maskRows = c.ReadBytes(std::uint64_t{maskStride} * h);

  // Nothing below can fail, so `out` changes only when the function returns true.
  out.width = width;
  out.height = height;
  out.colour32 = bitCount == 32;
  out.bgra.assign(w * h * 4, 0);

  bool anyAlpha = false;
  for (std::size_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    const std::uint8_t* src = colourRows->data() + (h - 1 - y) * colourStride;
    std::uint8_t* dst = out.bgra.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = dst + x * 4;
      switch (bitCount) {
        case 32:
          std::copy_n(src + x * 4, 4, p);
          anyAlpha = anyAlpha || p[3] != 0;
          // Continues the pixel loop, not just the switch, so the stored alpha is not overwritten
          // by the 0xFF below.
          continue;
        case 24:
          std::copy_n(src + x * 3, 3, p);
          break;
        default: {
          std::size_t bit = x * bitCount;
          // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 gives bit 8
          // and shift 4, the high half of byte 1; x = 3 gives bit 12 and shift 0, the low half.
          unsigned shift = static_cast<unsigned>(8 - bitCount - bit % 8);
          unsigned index = (src[bit / 8] >> shift) & ((1u << bitCount) - 1);
          p[0] = palette[index].b;
          p[1] = palette[index].g;
          p[2] = palette[index].r;
          break;
        }
      }
      p[3] = 0xFF;
    }
  }

  // A 32-bit image without any alpha is drawn through its mask, as the
  // system does; lower depths always are.
  if (bitCount == 32 && anyAlpha) return true;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* dst = out.bgra.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      bool masked = false;
      if (maskRows) {
        const std::uint8_t* mask = maskRows->data() + (h - 1 - y) * maskStride;
        // One bit per pixel, leftmost highest: x = 10 is bit 5 of byte 1. A set bit means
        // transparent.
        masked = ((mask[x / 8] >> (7 - x % 8)) & 1u) != 0;
      }
      std::uint8_t* p = dst + x * 4;
      if (masked) {
        std::fill_n(p, 4, std::uint8_t{0});
      } else {
        // Needed for 32-bit images that get here, since their stored alpha is zero throughout and
        // they would otherwise be invisible.
        p[3] = 0xFF;
      }
    }
  }
  return true;
}

}  // namespace tsb
