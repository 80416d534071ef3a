// BuildIconUrl: the "ico" URL of one game in the game list.
//
// Most games get a path of the plug-in's own icon endpoint; icafe8 games with
// a large numeric id get the vendor's image service, and small-numbered ones
// found in a Steam library get their capsule image on the Steam CDN.
#include "icons/icon_url.h"

#include <cstdint>
#include <cstring>

#include "online/steam_library.h"
#include "platform/format.h"
#include "platform/text.h"

namespace tsb {

namespace {

// The URL's text budget, terminating zero included.
constexpr std::size_t kUrlCapacity = 128;

// Ids of at least this number have an image on the icafe8 vendor's service.
constexpr std::uint32_t kFirstVendorImageId = 10000;

// Percent-encodes what would change the meaning of the query or is not
// printable ASCII; GUIDs in braces and plain ids pass unchanged.
std::string EncodeQueryValue(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain =
        byte > 0x20 && byte < 0x7F && byte != '%' && byte != '&' && byte != '#' && byte != '+';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

// Takes the outcome of formatting into the 128-byte budget: a URL that did
// not fit gives false and leaves `url` empty rather than a cut, wrong URL.
bool Accept(const char* buffer, int written, std::string& url) {
  if (written < 0) {
    url.clear();
    return false;
  }
  url.assign(buffer, static_cast<std::size_t>(written));
  return true;
}

std::uint32_t SteamAppIdOf(const GameRecord& record) {
  const std::u16string_view path = FieldText(record.path);
  if (!path.empty()) {
    if (const std::uint32_t id = FindSteamAppId(path); id != 0) return id;
  }
  const std::u16string_view path2 = FieldText(record.path2);
  if (!path2.empty()) return FindSteamAppId(path2);
  return 0;
}

}  // namespace

bool BuildIconUrl(const GameRecord& record, const char* currentKind, const IconUrlOptions& options,
                  std::string& url) {
  url.clear();
  if (currentKind == nullptr) return false;

  char buffer[kUrlCapacity];
  if (std::strcmp(currentKind, "icafe8") == 0) {
    const std::uint32_t n = ParseDecimalU32(FieldText(record.id));
    if (n >= kFirstVendorImageId) {
      if (!options.icafe8ImageHost.empty()) {
        return Accept(
            buffer,
            FormatBounded(buffer, sizeof buffer, "https://%s/images/resource/%u/%u/icon_3.png",
                          options.icafe8ImageHost.c_str(), n % 100, n),
            url);
      }
    } else if (!options.steamImageHost.empty()) {
      if (const std::uint32_t appId = SteamAppIdOf(record); appId != 0) {
        return Accept(
            buffer,
            FormatBounded(buffer, sizeof buffer, "https://%s/steam/apps/%u/capsule_231x87.jpg",
                          options.steamImageHost.c_str(), appId),
            url);
      }
    }
    return Accept(buffer,
                  FormatBounded(buffer, sizeof buffer, "/TitleShelfBridge/Ico?diskless=%s&id=%u",
                                "icafe8", n),
                  url);
  }

  const auto id = ToNarrow(FileSystemCodePage(), FieldText(record.id));
  if (!id) return false;
  return Accept(buffer,
                FormatBounded(buffer, sizeof buffer, "/TitleShelfBridge/Ico?diskless=%s&id=%s",
                              currentKind, EncodeQueryValue(*id).c_str()),
                url);
}

}  // namespace tsb
