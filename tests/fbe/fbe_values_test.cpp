// The export tool's pure parts: value texts, recoding, the table choice; and
// what it says when no client library loads.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"
#include "tools/fbe/fbe_run.h"
#include "tools/fbe/fbe_settings.h"
#include "tools/fbe/firebird_api.h"
#include "tools/fbe/table_choice.h"
#include "tools/fbe/value_text.h"
#include "tools/fbe/wz_json.h"

namespace tsb::fbe {
namespace {

// Calls the tool's building blocks directly, without a database or a child process. Column values
// become text, table lists and settings become a mapping, game rows become the JSON document, and
// the settings and tools folder become an ordered list of libraries to load. Most tests keep their
// inputs and expected results in a table and loop over it. The expected texts are exact where the
// reader depends on them, and fragments where only part of an error message matters.
TEST(FbeValueTextTest, NumbersDatesAndTimes) {
  // The second argument is a power of ten: 1250 with -2 gives 12.50, and 7 with 2 gives 700.
  // INT64_MIN is included because its magnitude does not fit a signed 64-bit integer. Dates count
  // days from 1858-11-17 and times count ten-thousandths of a second, so 495000000 is 49500
  // seconds, or 13:45:00, and 56789 adds 5.6789 seconds. FloatText must not show the extra digits
  // 0.1f gains when widened to double.
  const std::pair<std::string, std::string> cases[] = {
      {ScaledIntegerText(1250, -2), "12.50"},
      {ScaledIntegerText(-5, -2), "-0.05"},
      {ScaledIntegerText(0, -3), "0.000"},
      {ScaledIntegerText(42, 0), "42"},
      {ScaledIntegerText(7, 2), "700"},
      {ScaledIntegerText(INT64_MIN, 0), "-9223372036854775808"},
      {ScaledIntegerText(INT64_MIN, -4), "-922337203685477.5808"},
      {DoubleText(1.5), "1.5"},
      {DoubleText(0.1), "0.1"},
      {FloatText(0.1f), "0.1"},
      {DateText(0), "1858-11-17"},
      {DateText(40587), "1970-01-01"},
      {DateText(60369), "2024-02-29"},
      {DateText(-678575), "0001-01-01"},
      {DateText(2973483), "9999-12-31"},
      {TimeText(0), "00:00:00.0000"},
      {TimeText(863999999), "23:59:59.9999"},
      {TimeText(495000000 + 56789), "13:45:05.6789"},
      {TimestampText(60369, 10000), "2024-02-29 00:00:01.0000"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(FbeValueTextTest, RecodingReplacesWhatDoesNotConvert) {
  const std::string gbk = *ToNarrow(936, u"英雄联盟");
  // `inCodePage` says whether the bytes are in code page 936 or already UTF-8. `replaced` is the
  // count expected in the output parameter.
  struct Case {
    std::string bytes;
    bool inCodePage;
    std::string want;
    std::size_t replaced;
  };
  // Each of these characters takes two bytes in GBK, so the first three bytes are one whole
  // character and half of the next. Literals such as "\xFF" "b" are split because the hex escape
  // would otherwise take the b as another digit. The zero byte needs an explicit length and must
  // pass through.
  const Case cases[] = {
      {gbk, true, "英雄联盟", 0},
      {"D:\\" + gbk + "\\", true, "D:\\英雄联盟\\", 0},
      // A lead byte without its trail byte, and a byte GBK never uses.
      {gbk.substr(0, 3), true, "英\xEF\xBF\xBD", 1},
      {"a\xFF" "b", true, "a\xEF\xBF\xBD" "b", 1},
      {"英雄", false, "英雄", 0},
      {"ok\xC3", false, "ok\xEF\xBF\xBD", 1},
      {"", true, "", 0},
      {"D:\\Games\\1\\", true, "D:\\Games\\1\\", 0},
      {std::string("a\0b", 3), true, std::string("a\0b", 3), 0},
  };
  // Through a scratch text that held a longer value before, as a row's
  // does.
  std::string scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    scratch = "a longer value of the row before";
    // Reset for each case, so that the count checked below belongs to this value alone.
    std::size_t replaced = 0;
    EXPECT_EQ(TextToUtf8(c.bytes, c.inCodePage, 936, &replaced, scratch), c.want);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(FbeTableChoiceTest, DiscoveryAndSettings) {
  // Ignoring case, SETTINGS matches one wanted column, GAMES four and Games2 two. EXE and TITLE
  // are no wanted names and are reached only through settings.
  const std::vector<TableColumns> tables = {
      {"SETTINGS", {"ID", "VALUE"}},
      {"GAMES", {"ID", "app_name", "APP_PATH", "GROUPID", "EXE", "TITLE"}},
      {"Games2", {"Id", "App_Name"}},
  };
  // The six columns stand in the order ID, APP_NAME, APP_PATH, GROUPID, APP_EXE, APP_RESERVE_2,
  // and so do the column names in `settings`. An empty expected column means that the table has
  // none for that key.
  struct Case {
    const char* what;
    MappingSettings settings;
    std::string table;  ///< empty: an error containing `fragment`
    std::array<std::string, 6> columns;
    std::string fragment;
  };
  // In the third case TITLE replaces the matching app_name, and "exe" finds EXE. The PROG case
  // names no table, so GAMES is chosen first and the error can name it.
  const Case cases[] = {
      {"the table with the most keys, names ignoring case", {},
       "GAMES", {"ID", "app_name", "APP_PATH", "GROUPID", "", ""}, ""},
      {"a named table, ignoring case", {"games2", {}},
       "Games2", {"Id", "App_Name", "", "", "", ""}, ""},
      {"named columns win over same-named ones", {"", {"", "TITLE", "", "", "exe", ""}},
       "GAMES", {"ID", "TITLE", "APP_PATH", "GROUPID", "EXE", ""}, ""},
      {"a named table that does not exist", {"NOPE", {}}, "", {},
       "fbe.ini names the table NOPE, which the database does not have; its tables: SETTINGS, "
       "GAMES, Games2"},
      {"a named column that does not exist", {"", {"", "", "", "", "PROG", ""}}, "", {},
       "maps APP_EXE to the column PROG, which table GAMES does not have"},
      {"a named table without any key", {"SETTINGS", {"X", {}}}, "", {},
       "maps ID to the column X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<Mapping> mapping = ChooseMapping(tables, c.settings, &error);
    if (c.table.empty()) {
      ASSERT_FALSE(mapping);
      EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(mapping) << error;
    EXPECT_EQ(mapping->table, c.table);
    // The mapping carries the database's own spelling, such as "app_name", and not the one from
    // the settings or the key list.
    EXPECT_EQ(mapping->columns, c.columns);
  }
}

TEST(FbeTableChoiceTest, TiesAndNoMatchListTheCandidates) {
  std::string error;
  // A and B match two columns each and C only one, so the message lists A and B and leaves C out.
  EXPECT_FALSE(ChooseMapping({{"A", {"ID", "APP_EXE"}}, {"B", {"app_name", "id"}}, {"C", {"ID"}}},
                             {}, &error));
  EXPECT_EQ(error,
            "several tables match 2 of the columns equally well; name one with Table= in "
            "fbe.ini; tables: A, B");
  EXPECT_FALSE(ChooseMapping({{"T", {"X"}}, {"U", {}}}, {}, &error));
  EXPECT_EQ(error,
            "no table of the database has a column named ID, APP_NAME, APP_PATH, GROUPID, "
            "APP_EXE, APP_RESERVE_2 (ignoring case); name the table and its columns in fbe.ini; "
            "tables: T, U");
  // Naming a table does not lift the need for at least one matching column.
  EXPECT_FALSE(ChooseMapping({{"T", {"X"}}}, {"T", {}}, &error));
  EXPECT_NE(error.find("table T has no column named ID"), std::string::npos) << error;
  // A database without tables still gets a readable list, "none".
  EXPECT_FALSE(ChooseMapping({}, {}, &error));
  EXPECT_NE(error.find("tables: none"), std::string::npos) << error;
}

TEST(FbeTableChoiceTest, IdentifiersAreQuoted) {
  EXPECT_EQ(QuotedIdentifier("GAMES"), "\"GAMES\"");
  // A quote inside the name is doubled, so the whole text stays one identifier instead of ending
  // after the a.
  EXPECT_EQ(QuotedIdentifier("a\"; DROP TABLE X; --"), "\"a\"\"; DROP TABLE X; --\"");
}

TEST(FbeJsonTest, DocumentHasTheReadersForm) {
  WzJsonWriter writer;
  // The values are given in the fixed column order, and all six keys are written even when their
  // values are empty.
  writer.AddGame({"1", "名\"字", "D:\\G\\", "", "g.exe", ""});
  writer.AddGame({"", "", "", "", "", ""});
  EXPECT_EQ(writer.Finish(),
            "\xEF\xBB\xBF[{\"ID\":\"1\",\"APP_NAME\":\"名\\\"字\",\"APP_PATH\":\"D:\\\\G\\\\\","
            "\"GROUPID\":\"\",\"APP_EXE\":\"g.exe\",\"APP_RESERVE_2\":\"\"},{\"ID\":\"\","
            "\"APP_NAME\":\"\",\"APP_PATH\":\"\",\"GROUPID\":\"\",\"APP_EXE\":\"\","
            "\"APP_RESERVE_2\":\"\"}]");
  // Without games the document is still the byte order mark and a valid empty array.
  WzJsonWriter empty;
  EXPECT_EQ(empty.Finish(), "\xEF\xBB\xBF[]");
}

TEST(FbeJsonTest, ValuesEscapedWhereverTheirSpecialBytesFall) {
  // Fills one 8-byte word with plain letters, so the cases can put a special byte right after one
  // or two full words.
  const std::string eight = "abcdefgh";
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"", ""},
      {eight + eight + "x", eight + eight + "x"},
      // Bytes from 0x80 up are never escaped, in a word or after it.
      {"英雄联盟" + eight + "联盟", "英雄联盟" + eight + "联盟"},
      {eight + "\"" + eight, eight + "\\\"" + eight},
      {eight + eight + "\\", eight + eight + "\\\\"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("a\0\x01\x1F\x7F", 5), "a\\u0000\\u0001\\u001F\x7F"},
      {"/" + eight + "\x1B", "/" + eight + "\\u001B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    WzJsonWriter writer;
    writer.AddGame({c.value, "", "", "", "", ""});
    EXPECT_EQ(writer.Finish(), "\xEF\xBB\xBF[{\"ID\":\"" + c.written +
                                   "\",\"APP_NAME\":\"\",\"APP_PATH\":\"\",\"GROUPID\":\"\","
                                   "\"APP_EXE\":\"\",\"APP_RESERVE_2\":\"\"}]");
  }
}

TEST(FbeClientLibraryTest, CandidatesInTheToolsOrder) {
  const std::u16string name = ClientLibraryFileName();
  FbeSettings settings;
  // The tools folder comes first. The bare name comes last and leaves the search to the system's
  // loader.
  EXPECT_EQ(ClientLibraryCandidates(settings, u"C:\\host\\tools"),
            (std::vector<std::u16string>{u"C:\\host\\tools\\" + name, name}));
  // A configured library is tried first and a relative path is taken from the tools folder; the
  // two defaults remain behind it.
  settings.clientLibrary = u"fb4\\fbclient.dll";
  EXPECT_EQ(ClientLibraryCandidates(settings, u"C:\\host\\tools"),
            (std::vector<std::u16string>{u"C:\\host\\tools\\fb4\\fbclient.dll",
                                         u"C:\\host\\tools\\" + name, name}));
}

// Every place tried is named, with why it failed, on one line.
TEST(FbeClientLibraryTest, NamesEveryPlaceTriedAndWhy) {
  test::TempDir dir;
  // The three candidates fail in different ways: a path with no file, a file that is no library,
  // and a bare name that the loader has to search for.
  const std::u16string missing = dir.Sub(u"missing-client");
  const std::u16string notALibrary = dir.WriteFile(u"not-a-library", "plain text");
  const std::u16string bare = u"tsb-no-such-client-library";
  std::string error;
  EXPECT_EQ(FirebirdApi::Load({missing, notALibrary, bare}, &error), nullptr);
  const std::string start =
      "cannot load the Firebird client library; tried " + test::U8(missing) + " (";
  EXPECT_EQ(error.rfind(start, 0), 0u) << error;
  const std::size_t second = error.find("; " + test::U8(notALibrary) + " (");
  const std::size_t third = error.find("; " + test::U8(bare) + " (");
  EXPECT_NE(second, std::string::npos) << error;
  EXPECT_NE(third, std::string::npos) << error;
  // The places appear in the order in which they were passed to Load.
  EXPECT_LT(second, third);
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The text ends with the last reason's bracket. The "fbe: " prefix and the advice seen in the
  // tool's printed message are not part of what Load reports.
  EXPECT_EQ(error.back(), ')') << error;
}

}  // namespace
}  // namespace tsb::fbe
