// Fuzzes the "/list" answer over hostile record texts: any wide texts in the
// eight fields of any number of games, under any settled kind. The answer
// must parse as JSON with one entry per game, and each of the plug-in's own
// icon URLs must carry exactly "diskless" and "id", the id decoding back to
// the game's own.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/diskless_kind.h"
#include "catalog/game_store.h"
#include "core/endpoints.h"
#include "icons/icon_url.h"
#include "platform/decimal.h"
#include "platform/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads the input as the fuzzer hands it: bytes first, then UTF-16 units.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::u16string Text() {
    std::u16string text(Byte() % 48, u'\0');
    for (char16_t& unit : text) unit = static_cast<char16_t>(Byte() | Byte() << 8);
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      Check(i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0);
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The plug-in's own icon path: exactly "diskless" and "id", in this order.
void CheckOwnUrl(std::string_view url, const tsb::KindTraits& kind, const tsb::StoredGame& game,
                 std::uint32_t idCodePage) {
  static constexpr std::string_view kPath = "/TitleShelfBridge/Ico?";
  if (url.substr(0, kPath.size()) != kPath) return;
  const std::string_view query = url.substr(kPath.size());
  const std::size_t amp = query.find('&');
  Check(amp != std::string_view::npos && query.find('&', amp + 1) == std::string_view::npos);
  Check(query.substr(0, amp) == "diskless=" + std::string(kind.text));
  const std::string_view idPart = query.substr(amp + 1);
  Check(idPart.substr(0, 3) == "id=");
  const std::string id = PercentDecoded(idPart.substr(3));
  if (kind.urlRule == tsb::IconUrlRule::kIcafe8Numeric) {
    Check(id == std::to_string(tsb::ParseLeadingDecimal<std::uint32_t>(game.Id())));
  } else {
    const auto wide = tsb::ToWide(idCodePage, id);
    Check(wide.has_value() && *wide == game.Id());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const auto kinds = tsb::AllKinds();
  const tsb::KindTraits& kind = kinds[input.Byte() % kinds.size()];
  tsb::GameStore store;
  for (int games = 0; games < 16 && !input.AtEnd(); ++games) {
    tsb::GameRecord record;
    tsb::SetField(record.id, input.Text());
    tsb::SetField(record.name, input.Text());
    tsb::SetField(record.path, input.Text());
    tsb::SetField(record.path2, input.Text());
    tsb::SetField(record.type, input.Text());
    tsb::SetField(record.startFile, input.Text());
    tsb::SetField(record.file, input.Text());
    tsb::SetField(record.link, input.Text());
    store.AddGame(record);
  }

  const tsb::JsonText answer = tsb::BuildGameListAnswer(store, kind.kind, tsb::IconUrlOptions{});
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(answer.data(), answer.size());
  Check(!document.HasParseError() && document.IsObject());
  const rapidjson::Value& list = document["data"]["list"];
  Check(list.IsArray() && list.Size() == store.Catalog().size());
  const std::uint32_t idCodePage = tsb::IconUrlIdCodePage();
  rapidjson::SizeType index = 0;
  for (const auto& entry : store.Catalog()) {
    const rapidjson::Value& ico = list[index++]["ico"];
    Check(ico.IsString());
    CheckOwnUrl(std::string_view(ico.GetString(), ico.GetStringLength()), kind, entry.second,
                idCodePage);
  }
  return 0;
}
