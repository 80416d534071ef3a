// The "/list" answer of the streaming writer against the answer of a
// RapidJSON document built field by field (how the answer was built
// before), for catalogues of every kind of text: Chinese, emoji, quotes,
// backslashes, control characters, unpaired surrogates, long fields, ids
// that sort before others, and each kind's icon URLs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

#include "catalog/game_record.h"
#include "catalog/game_store.h"
#include "core/endpoints.h"
#include "icons/icon_url.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace tsb {
namespace {

// Builds the /list answer twice from the same GameStore and demands equal bytes: once with
// BuildGameListAnswer, once here as a RapidJSON document with the members in the expected order.
// FillRandomCatalogue fills the store with records whose texts come mostly from RandomText, and a
// single generator with a fixed seed runs through all of them, so a failure can be repeated. The
// reference has its own rule for bad text: a field without a UTF-8 form, or an icon URL that is
// missing or not UTF-8, becomes "".
std::string ReferenceAnswer(const GameStore& store, const char* kind,
                            const IconUrlOptions& iconUrls) {
  rapidjson::Document document;
  document.SetObject();
  auto& a = document.GetAllocator();
  document.AddMember("code", 0, a);
  document.AddMember("msg", rapidjson::StringRef("OK"), a);
  rapidjson::Value data(rapidjson::kObjectType);
  data.AddMember("diskless", rapidjson::StringRef(kind), a);
  rapidjson::Value list(rapidjson::kArrayType);
  // Copies the bytes into the document's allocator, because the string behind the view may be a
  // temporary that ends before the document is written. A null view pointer is replaced by "".
  auto text = [&](std::string_view s) {
    return rapidjson::Value(s.data() != nullptr ? s.data() : "",
                            static_cast<rapidjson::SizeType>(s.size()), a);
  };
  auto field = [&](std::u16string_view wide) {
    const std::optional<std::string> narrow = ToNarrow(kCpUtf8, wide);
    return text(narrow ? *narrow : std::string());
  };
  for (const auto& entry : store.Catalog()) {
    const StoredGame& r = entry.second;
    rapidjson::Value game(rapidjson::kObjectType);
    game.AddMember("id", field(r.Id()), a);
    game.AddMember("name", field(r.Name()), a);
    game.AddMember("file", field(r.File()), a);
    game.AddMember("startFile", field(r.StartFile()), a);
    game.AddMember("path", field(r.Path()), a);
    game.AddMember("path2", field(r.Path2()), a);
    game.AddMember("type", field(r.Type()), a);
    game.AddMember("link", field(r.Link()), a);
    std::string url;
    const bool haveUrl = BuildIconUrl(r, *KindOfText(kind), iconUrls, url) && IsValidUtf8(url);
    game.AddMember("ico", text(haveUrl ? url : std::string()), a);
    list.PushBack(game, a);
  }
  data.AddMember("list", list, a);
  document.AddMember("data", data, a);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  // The validating writer refuses text that is not UTF-8; the empty result then trips the check in
  // the test.
  if (!document.Accept(writer)) return {};
  return std::string(buffer.GetString(), buffer.GetSize());
}

/// A field text of up to `limit` units from pieces of every kind.
std::u16string RandomText(std::mt19937& random, std::size_t limit) {
  static const std::u16string kPieces[] = {
      u"D:\\Games\\", u"英雄联盟", u"\U0001F3AE", u"\"quoted\"", u"a/b", u"\u0001", u"\t\n",
      u"Counter-Strike 2", u"\u00E9\u00E8", u"{GUID-1234}", u"\u007F", u"%&#+ ", u"游"};
  std::u16string text;
  const std::size_t pieces = random() % 8;
  for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
  // About one text in 25 gets a last unit from 0xD800 to 0xDFFF; the pieces hold whole pairs, so
  // this unit has no partner.
  if (random() % 25 == 0) text.push_back(static_cast<char16_t>(0xD800 + random() % 0x800));
  if (random() % 40 == 0) text = std::u16string(limit, u'长');
  // Up to seven pieces of at most 16 units make 112, so the pieces may be cut for the 63-unit
  // fields but fit the 259-unit ones. A cut may split an emoji and leave half a pair.
  return text.substr(0, limit);
}

void FillRandomCatalogue(GameStore& store, std::mt19937& random, int games, bool numericIds) {
  for (int i = 0; i < games; ++i) {
    GameRecord record;
    std::u16string id;
    if (numericIds) {
      // About a third of the numbers lie below 10000, the rest from 10000 to 99999, so lengths
      // differ and text order is not number order: 10000 comes before 9.
      const auto n = static_cast<unsigned>(random() % 3 == 0 ? random() % 10000 : 10000 + random() % 90000);
      for (const char c : std::to_string(n)) id.push_back(static_cast<char16_t>(c));
    } else {
      id = RandomText(random, 63);
      // RandomText may return nothing, so an empty id is replaced.
      if (id.empty()) id = u"9";
    }
    SetField(record.id, id);
    SetField(record.name, RandomText(random, 259));
    SetField(record.path, random() % 4 == 0 ? std::u16string(u"D:\\Steam\\steamapps\\common\\x")
                                            : RandomText(random, 259));
    SetField(record.path2, RandomText(random, 259));
    SetField(record.type, RandomText(random, 63));
    SetField(record.startFile, RandomText(random, 259));
    SetField(record.file, RandomText(random, 259));
    SetField(record.link, RandomText(random, 259));
    store.AddGame(record);
  }
}

TEST(GameListAnswerTest, SameBytesAsTheDocumentBuiltFieldByField) {
  IconUrlOptions urls;
  urls.icafe8ImageHost = "img.example.test";
  std::mt19937 random(21);
  for (const char* kind : {kKindNds, kKindIcafe8, kKindCloud, kKindEyoo, kKindWz}) {
    for (const int games : {0, 1, 37, 400}) {
      GameStore store;
      FillRandomCatalogue(store, random, games, std::string_view(kind) == kKindIcafe8);
      const std::string expected = ReferenceAnswer(store, kind, urls);
      // Two empty answers would compare equal, so a refused reference is ruled out first.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(BuildGameListAnswer(store, kind, urls), expected) << kind << " " << games;
    }
  }
}

}  // namespace
}  // namespace tsb
