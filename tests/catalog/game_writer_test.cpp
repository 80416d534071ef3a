// The game writer: the cut rules of each input form, the order of the
// fields, pieces appended to a field, and games that outgrow a chunk.
#include "catalog/game_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_catalog.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

using test::W;

const std::u16string kPair = {0xD83D, 0xDE00};  // one character outside the BMP
constexpr char kPairUtf8[] = "\xF0\x9F\x98\x80";

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The one game of a catalogue written by `write` after Begin; nullptr when
// none was stored.
const StoredGame* WriteOne(GameCatalog& games, const std::function<void(GameWriter&)>& write) {
  GameWriter writer(games);
  writer.Begin();
  write(writer);
  writer.End();
  return games.size() == 1 ? &games.begin()->second : nullptr;
}

// Each input form cut by the same rules: at width - 1 units, never inside
// a surrogate pair, at a zero, and the empty text for input that is not
// text. The name's width is 260, the type's 64.
TEST(GameWriterTest, EachInputFormIsCutByTheFieldRules) {
  const std::string name258(258, 'n');
  const std::u16string wide258(258, u'n');
  struct Case {
    const char* what;
    std::function<void(GameWriter&)> write;
    std::u16string expected;
  };
  const Case cases[] = {
      {"UTF-8", [](GameWriter& w) { w.SetUtf8(GameField::kName, "名字 abc"); }, W("名字 abc")},
      {"UTF-8 cut at the width",
       [](GameWriter& w) { w.SetUtf8(GameField::kType, std::string(70, 't')); },
       std::u16string(63, u't')},
      {"UTF-8 pair at the cut",
       [&](GameWriter& w) { w.SetUtf8(GameField::kName, name258 + kPairUtf8); }, wide258},
      {"UTF-8 pair that fits",
       [&](GameWriter& w) { w.SetUtf8(GameField::kName, name258.substr(1) + kPairUtf8); },
       wide258.substr(1) + kPair},
      {"UTF-8 up to its zero",
       [](GameWriter& w) { w.SetUtf8(GameField::kName, std::string_view("ab\0cd", 5)); }, u"ab"},
      {"UTF-8 invalid", [](GameWriter& w) { w.SetUtf8(GameField::kName, "abc\xFF"); }, u""},
      {"UTF-8 invalid after the cut",
       [](GameWriter& w) { w.SetUtf8(GameField::kType, std::string(70, 't') + "\xC0"); }, u""},
      {"narrow GBK", [](GameWriter& w) { w.SetNarrow(GameField::kName, 936, Bytes("x\xD6\xD0")); },
       u"x\u4E2D"},
      {"narrow ASCII cut",
       [](GameWriter& w) { w.SetNarrow(GameField::kType, 936, Bytes(std::string(64, 'a'))); },
       std::u16string(63, u'a')},
      {"narrow GBK cut",
       [](GameWriter& w) {
         std::string text(62, 'a');
         for (int i = 0; i < 4; ++i) text += "\xD6\xD0";
         w.SetNarrow(GameField::kType, 936, Bytes(text));
       },
       std::u16string(62, u'a') + u"\u4E2D"},
      {"wide", [](GameWriter& w) { w.SetWide(GameField::kName, u"abc"); }, u"abc"},
      {"wide up to its zero",
       [](GameWriter& w) { w.SetWide(GameField::kName, std::u16string_view(u"ab\0cd", 5)); },
       u"ab"},
      {"wide pair at the cut", [&](GameWriter& w) { w.SetWide(GameField::kName, wide258 + kPair); },
       wide258},
      {"wide cut at the width",
       [](GameWriter& w) { w.SetWide(GameField::kType, std::u16string(100, u'w')); },
       std::u16string(63, u'w')},
      {"decimal", [](GameWriter& w) { w.SetDecimal(GameField::kName, 1234567); }, u"1234567"},
      {"decimal zero", [](GameWriter& w) { w.SetDecimal(GameField::kName, 0); }, u"0"},
      {"decimal widest", [](GameWriter& w) { w.SetDecimal(GameField::kType, UINT64_MAX); },
       u"18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameCatalog games;
    const StoredGame* game = WriteOne(games, [&](GameWriter& w) {
      w.SetWide(GameField::kId, u"1");
      c.write(w);
    });
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(std::u16string(game->Name()) + std::u16string(game->Type()), c.expected);
    // A block holds the eight ends and the texts, nothing more.
    EXPECT_EQ(game->HeapBytes(), (8 + 1 + c.expected.size()) * sizeof(char16_t));
  }
}

// A field is written once and in order; fields skipped and not reached are
// empty, and calls with no game begun do nothing.
TEST(GameWriterTest, FieldsOutOfOrderAreIgnoredAndSkippedOnesEmpty) {
  struct Case {
    const char* what;
    std::function<void(GameWriter&)> write;
    std::vector<std::u16string> expected;  // id, name, path, path2, type, startFile, file, link
  };
  const Case cases[] = {
      {"skipped fields",
       [](GameWriter& w) {
         w.SetWide(GameField::kId, u"7");
         w.SetWide(GameField::kType, u"t");
         w.SetWide(GameField::kLink, u"l");
       },
       {u"7", u"", u"", u"", u"t", u"", u"", u"l"}},
      {"a field behind the last one",
       [](GameWriter& w) {
         w.SetWide(GameField::kPath, u"p");
         w.SetWide(GameField::kName, u"late");
         w.SetDecimal(GameField::kId, 9);
         w.Append(GameField::kName, u"late");
       },
       {u"", u"", u"p", u"", u"", u"", u"", u""}},
      {"the same field twice",
       [](GameWriter& w) {
         w.SetWide(GameField::kId, u"first");
         w.SetUtf8(GameField::kId, "second");
       },
       {u"first", u"", u"", u"", u"", u"", u"", u""}},
      {"a set to the field being appended to",
       [](GameWriter& w) {
         w.Append(GameField::kName, u"piece");
         w.SetWide(GameField::kName, u"whole");
         w.Append(GameField::kName, u"s");
       },
       {u"", u"pieces", u"", u"", u"", u"", u"", u""}},
      {"pieces of two fields",
       [](GameWriter& w) {
         w.Append(GameField::kPath, u"D:\\");
         w.Append(GameField::kPath, u"Game");
         w.Append(GameField::kFile, u"a.exe");
         w.Append(GameField::kPath, u"late");
       },
       {u"", u"", u"D:\\Game", u"", u"", u"", u"a.exe", u""}},
      {"a field appended to last ends with the game",
       [](GameWriter& w) { w.Append(GameField::kLink, u"x"); },
       {u"", u"", u"", u"", u"", u"", u"", u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameCatalog games;
    const StoredGame* game = WriteOne(games, c.write);
    ASSERT_NE(game, nullptr);
    const std::vector<std::u16string> got = {
        std::u16string(game->Id()),   std::u16string(game->Name()),
        std::u16string(game->Path()), std::u16string(game->Path2()),
        std::u16string(game->Type()), std::u16string(game->StartFile()),
        std::u16string(game->File()), std::u16string(game->Link())};
    EXPECT_EQ(got, c.expected);
  }
}

// A piece cut short, by the width or by a zero of its own, ends the value;
// what a field holds so far reads back, also a field still taking pieces.
TEST(GameWriterTest, AppendedPiecesEndAtTheFirstCut) {
  const std::u16string prefix(250, u'p');
  struct Case {
    const char* what;
    std::vector<std::u16string> pieces;
    std::u16string expected;
  };
  const Case cases[] = {
      {"pieces that fit", {u"a", u"", u"bc"}, u"abc"},
      {"cut at the width", {prefix, u"0123456789", u"more"}, prefix + u"012345678"},
      {"pair at the cut", {prefix + u"01234567", kPair, u"x"}, prefix + u"01234567"},
      {"a zero in a piece", {u"ab", std::u16string(u"c\0d", 3), u"e"}, u"abc"},
      {"a full field", {prefix + u"012345678", u"x"}, prefix + u"012345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameCatalog games;
    const StoredGame* game = WriteOne(games, [&](GameWriter& w) {
      for (const std::u16string& piece : c.pieces) w.Append(GameField::kName, piece);
      EXPECT_EQ(w.Text(GameField::kName), c.expected);
      // A later field may take the text back.
      w.Append(GameField::kLink, u"<");
      w.Append(GameField::kLink, w.Text(GameField::kName));
    });
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->Name(), c.expected);
    EXPECT_EQ(game->Link(), (u"<" + c.expected).substr(0, 259));
  }
}

// Games that do not fit the rest of a chunk move to a new one whole, also
// one that outgrows it halfway; every text stays intact, a block holds only
// its texts, and the chunks hold little more than the blocks.
TEST(GameWriterTest, GamesThatOutgrowAChunkKeepEveryText) {
  constexpr int kGames = 300;
  const auto text = [](int game, GameField field) {
    const std::size_t units = GameFieldWidth(field) - 1;
    std::u16string value(units, static_cast<char16_t>(u'A' + static_cast<int>(field)));
    const std::u16string number = W(std::to_string(game));
    value.replace(0, number.size(), number);
    return value;
  };
  GameCatalog games;
  GameWriter writer(games);
  std::size_t blockBytes = 0;
  for (int i = 0; i < kGames; ++i) {
    writer.Begin();
    // Every other game is small before its link, so that the chunk's end
    // falls inside games as well as between them.
    for (std::size_t f = 0; f + 1 < kGameFieldCount; ++f) {
      const auto field = static_cast<GameField>(f);
      std::u16string value = text(i, field);
      if (i % 2 == 1 && f != 0) value.resize(3 + f * 5);
      writer.SetUtf8(field, Utf16ToUtf8Lenient(value));
    }
    writer.Append(GameField::kLink, text(i, GameField::kLink).substr(0, 100));
    writer.Append(GameField::kLink, text(i, GameField::kLink).substr(100));
    writer.End();
  }
  ASSERT_EQ(games.size(), static_cast<std::size_t>(kGames));
  for (int i = 0; i < kGames; ++i) {
    const std::u16string id = text(i, GameField::kId);
    const StoredGame* game = games.Find(id);
    ASSERT_NE(game, nullptr) << i;
    const std::u16string_view got[] = {game->Id(),   game->Name(),      game->Path(), game->Path2(),
                                       game->Type(), game->StartFile(), game->File(), game->Link()};
    std::size_t units = 0;
    for (std::size_t f = 0; f < kGameFieldCount; ++f) {
      std::u16string expected = text(i, static_cast<GameField>(f));
      if (i % 2 == 1 && f != 0 && f + 1 < kGameFieldCount) expected.resize(3 + f * 5);
      EXPECT_EQ(got[f], expected) << i << " field " << f;
      units += expected.size();
    }
    EXPECT_EQ(game->HeapBytes(), (8 + units) * sizeof(char16_t));
    blockBytes += game->HeapBytes();
  }
  EXPECT_GT(blockBytes, 8 * 64 * 1024u);  // the games span many chunks
}

// A game begun and not ended is dropped by the next Begin; one whose room
// the catalogue handed to another game meanwhile is not stored.
TEST(GameWriterTest, GamesNotEndedOrOvertakenAreNotStored) {
  GameCatalog games;
  GameWriter writer(games);
  writer.SetWide(GameField::kId, u"before begin");
  writer.End();
  writer.Begin();
  writer.SetWide(GameField::kId, u"dropped");
  writer.Begin();
  writer.SetWide(GameField::kId, u"kept");
  writer.End();
  writer.End();
  writer.Begin();
  writer.SetWide(GameField::kId, u"overtaken");
  GameRecord record;
  SetField(record.id, u"record");
  games.Add(record);
  writer.End();

  std::vector<std::u16string> ids;
  for (const auto& [id, game] : games) ids.emplace_back(id);
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"kept", u"record"}));
}

}  // namespace
}  // namespace tsb
