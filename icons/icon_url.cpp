// BuildIconUrl and IconUrlBuilder: the "ico" URL of each game in the game
// list.
//
// Most games get a path of the plug-in's own icon endpoint. Under the
// numeric rule of the kind table (icafe8), games with a large numeric id get
// the vendor's image service, and small-numbered ones found in a Steam
// library get their capsule image on the Steam CDN. The URL is put together
// piece by piece (it is built once per game of the list). A whole list's
// builder announces every folder it will search for a Steam manifest before
// the first URL, so that folders that share a directory are answered from
// one search of it.
#include "icons/icon_url.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "online/steam_library.h"
#include "platform/decimal.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {

namespace {

// The URL's text budget, terminating zero included.
constexpr std::size_t kUrlCapacity = 128;

// Ids of at least this number have an image on the icafe8 vendor's service.
constexpr std::uint32_t kFirstVendorImageId = 10000;

/// A URL put together piece by piece within the budget; a URL that does not
/// fit is never cut into a wrong one.
class UrlText {
 public:
  explicit UrlText(std::string& url) : url_(url) { url_.clear(); }

  UrlText& Add(std::string_view text) {
    if (fits_ && url_.size() + text.size() < kUrlCapacity) {
      url_.append(text);
    } else {
      fits_ = false;
    }
    return *this;
  }

  UrlText& Add(std::uint32_t number) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return Add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  /// Percent-encodes what would change the meaning of the query or is not
  /// printable ASCII; GUIDs in braces and plain ids pass unchanged.
  UrlText& AddQueryValue(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Runs of bytes that pass unchanged, a whole id mostly, are added at once.
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < bytes.size() && fits_; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      const bool plain =
          byte > 0x20 && byte < 0x7F && byte != '%' && byte != '&' && byte != '#' && byte != '+';
      if (plain) continue;
      Add(bytes.substr(plainFrom, i - plainFrom));
      const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
      Add(std::string_view(escaped, 3));
      plainFrom = i + 1;
    }
    return Add(bytes.substr(plainFrom));
  }

  /// True when the whole URL fitted; otherwise the URL is left empty.
  bool Done() {
    if (!fits_) url_.clear();
    return fits_;
  }

 private:
  std::string& url_;
  bool fits_ = true;
};

/// The Steam app id of a game, from `path`, else from `path2`, through
/// `finder` when given.
std::uint32_t SteamAppIdOf(const StoredGame& record, SteamAppIdFinder* finder) {
  auto find = [finder](std::u16string_view folder) {
    return finder != nullptr ? finder->Find(folder) : FindSteamAppId(folder);
  };
  const std::u16string_view path = record.Path();
  if (!path.empty()) {
    if (const std::uint32_t id = find(path); id != 0) return id;
  }
  const std::u16string_view path2 = record.Path2();
  if (!path2.empty()) return find(path2);
  return 0;
}

/// True when the URL of `record` under `kind` may come from the Steam CDN,
/// that is when its folders are searched for a manifest.
bool SearchesSteam(const StoredGame& record, DisklessKind kind, const IconUrlOptions& options) {
  return TraitsOf(kind).urlRule == IconUrlRule::kIcafe8Numeric && !options.steamImageHost.empty() &&
         ParseLeadingDecimal<std::uint32_t>(record.Id()) < kFirstVendorImageId;
}

bool BuildUrl(const StoredGame& record, DisklessKind kind, const IconUrlOptions& options,
              std::uint32_t idCodePage, SteamAppIdFinder* finder, std::string& url) {
  UrlText text(url);
  const KindTraits& traits = TraitsOf(kind);

  if (traits.urlRule == IconUrlRule::kIcafe8Numeric) {
    const std::uint32_t n = ParseLeadingDecimal<std::uint32_t>(record.Id());
    if (n >= kFirstVendorImageId) {
      if (!options.icafe8ImageHost.empty()) {
        return text.Add("https://")
            .Add(options.icafe8ImageHost)
            .Add("/images/resource/")
            .Add(n % 100)
            .Add("/")
            .Add(n)
            .Add("/icon_3.png")
            .Done();
      }
    } else if (!options.steamImageHost.empty()) {
      if (const std::uint32_t appId = SteamAppIdOf(record, finder); appId != 0) {
        return text.Add("https://")
            .Add(options.steamImageHost)
            .Add("/steam/apps/")
            .Add(appId)
            .Add("/capsule_231x87.jpg")
            .Done();
      }
    }
    return text.Add("/TitleShelfBridge/Ico?diskless=").Add(traits.text).Add("&id=").Add(n).Done();
  }

  const std::u16string_view id = record.Id();
  text.Add("/TitleShelfBridge/Ico?diskless=").Add(traits.text).Add("&id=");
  if (IsAsciiText(id)) {
    // ASCII is the same bytes in every code page a file system uses.
    char bytes[64];
    for (std::size_t i = 0; i < id.size(); ++i) bytes[i] = static_cast<char>(id[i]);
    return text.AddQueryValue(std::string_view(bytes, id.size())).Done();
  }
  const std::optional<std::string> narrow = ToNarrow(idCodePage, id);
  if (!narrow) {
    url.clear();
    return false;
  }
  return text.AddQueryValue(*narrow).Done();
}

}  // namespace

std::uint32_t IconUrlIdCodePage() {
  const std::uint32_t codePage = FileSystemCodePage();
  return codePage == kCpAnsi ? AnsiCodePage() : codePage;
}

bool BuildIconUrl(const StoredGame& record, DisklessKind kind, const IconUrlOptions& options,
                  std::string& url) {
  return BuildUrl(record, kind, options, IconUrlIdCodePage(), nullptr, url);
}

IconUrlBuilder::IconUrlBuilder(const GameCatalog& catalog, std::optional<DisklessKind> kind,
                               const IconUrlOptions& options)
    : kind_(kind), options_(options), idCodePage_(IconUrlIdCodePage()) {
  if (!kind_) return;
  for (const auto& entry : catalog) {
    const StoredGame& record = entry.second;
    if (!SearchesSteam(record, *kind_, options_)) continue;
    if (!record.Path().empty()) steam_.Expect(record.Path());
    if (!record.Path2().empty()) steam_.Expect(record.Path2());
  }
}

bool IconUrlBuilder::Build(const StoredGame& record, std::string& url) {
  if (!kind_) return false;
  return BuildUrl(record, *kind_, options_, idCodePage_, &steam_, url);
}

}  // namespace tsb
