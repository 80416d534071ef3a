// The JSON answer builder: key order, copying, serialisation rules.
#include "core/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tsb {
namespace {

TEST(JsonDocumentTest, BuildsTheEnvelopeInInsertionOrder) {
  JsonDocument document;
  EXPECT_TRUE(document.AddCode(0));
  EXPECT_TRUE(document.AddMessage("OK"));
  JsonNode data = document.AddData();
  ASSERT_TRUE(data.IsObject());
  EXPECT_TRUE(data.AddStaticText("diskless", "nds"));
  JsonNode list = data.AddList();
  ASSERT_TRUE(list.IsArray());
  EXPECT_TRUE(list.AppendText("b"));
  EXPECT_TRUE(list.AppendText("a"));
  JsonNode game = list.AppendObject();
  EXPECT_TRUE(game.AddText("id", std::string_view("7")));
  EXPECT_EQ(document.Serialize(),
            R"({"code":0,"msg":"OK","data":{"diskless":"nds","list":["b","a",{"id":"7"}]}})");
}

TEST(JsonDocumentTest, CopiesTextsAndWritesThemRaw) {
  JsonDocument document;
  JsonNode root = document.Root();
  std::string text = "D:\\Games/\xE6\xB8\xB8\xE6\x88\x8F\"q\"\n";
  EXPECT_TRUE(root.AddText("t", text));
  text.assign(text.size(), 'x');  // the document holds its own copy
  EXPECT_TRUE(root.AddText("nul", std::string_view("a\0b", 3)));
  EXPECT_FALSE(root.AddText("none", static_cast<const char*>(nullptr)));
  EXPECT_TRUE(root.AddText("empty", std::string_view()));
  EXPECT_EQ(document.Serialize(),
            "{\"t\":\"D:\\\\Games/"
            "\xE6\xB8\xB8\xE6\x88\x8F\\\"q\\\"\\n\",\"nul\":\"a\\u0000b\",\"empty\":\"\"}");
}

TEST(JsonDocumentTest, AddsNothingToTheWrongKindOfNode) {
  JsonDocument document;
  JsonNode root = document.Root();
  EXPECT_FALSE(root.AppendText("x"));
  EXPECT_FALSE(root.AppendObject().IsObject());
  JsonNode list = root.AddList();
  EXPECT_FALSE(list.AddText("k", std::string_view("v")));
  EXPECT_FALSE(list.AddList().IsArray());
  JsonNode empty;
  EXPECT_FALSE(empty.AddText("k", std::string_view("v")));
  EXPECT_FALSE(empty.AppendText("v"));
  EXPECT_EQ(document.Serialize(), R"({"list":[]})");
}

TEST(JsonDocumentTest, InvalidUtf8MakesTheWholeTextEmpty) {
  const char* kInvalid[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "abc\xE6\xB8"};
  for (const char* bad : kInvalid) {
    JsonDocument document;
    document.AddCode(0);
    document.AddData().AddList().AppendText(bad);
    EXPECT_EQ(document.Serialize(), "") << bad;
  }
}

TEST(JsonDocumentTest, NodesKeepTheDocumentAlive) {
  JsonNode list;
  {
    JsonDocument document;
    list = document.AddData().AddList();
  }
  EXPECT_TRUE(list.AppendText("still here"));
}

}  // namespace
}  // namespace tsb
