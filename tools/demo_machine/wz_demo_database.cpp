// The demo "wz" cafe's Firebird database.
#include "tools/demo_machine/wz_demo_database.h"

#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tools/fbe/fbe_settings.h"
#include "tools/fbe/firebird_api.h"
#include "tools/fbe/firebird_database.h"
#include "tools/fbe/sql_literal.h"

namespace tsb::demo {

namespace {

// Builds a small Firebird database from one fixed table of games. All SQL text is prepared first,
// then run in order against a newly created file. WzDemoGames hands out the same table, so callers
// see the values that the inserts are built from.
constexpr WzDemoGame kGames[] = {
    {"1001", "英雄联盟@3", u"D:\\网络游戏\\英雄联盟\\", "网络游戏", "Client.exe", nullptr},
    {"1002", "穿越火线", u"D:\\网络游戏\\穿越火线\\", "射击游戏", "crossfire.exe", nullptr},
    {"1003", "Dota 2", u"D:\\Games\\Dota 2\\", "竞技游戏", "dota2.exe", nullptr},
    {"1004", "植物大战僵尸", u"D:\\单机游戏\\PVZ\\", "单机游戏", "PlantsVsZombies.exe",
     "icon\\pvz.png"},
    {"1005", "永劫无间", u"D:\\网络游戏\\永劫无间\\", "网络游戏", "NarakaBladepoint.exe", nullptr},
    {"1006", "Minecraft", u"D:\\单机游戏\\Minecraft\\", "单机游戏", "MinecraftLauncher.exe",
     nullptr},
};

}  // namespace

std::span<const WzDemoGame> WzDemoGames() {
  // The span views a static array, so it stays valid for the whole run.
  return kGames;
}

bool WriteWzDemoDatabase(std::u16string_view path, std::string* error) {
  std::unique_ptr<fbe::FirebirdApi> api =
      fbe::FirebirdApi::Load({fbe::ClientLibraryFileName()}, error);
  if (!api) return false;
  const std::optional<std::string> fileName = ToNativeFileName(path);
  if (!fileName) {
    *error = "no file name for the demo database";
    return false;
  }
  // Comes after the client library has loaded and the name has converted, so a failure of either
  // leaves an existing database untouched.
  RemoveFile(path);
  CreateDirectories(ParentPath(path));
  // APP_PATH has character set NONE so that the engine keeps its bytes as given, although the
  // connection uses UTF8.
  std::vector<std::string> statements = {
      "CREATE TABLE T_SETTINGS (ID INTEGER, NAME VARCHAR(40), VAL VARCHAR(200))",
      "INSERT INTO T_SETTINGS VALUES (1, 'version', '5.0.5')",
      "CREATE TABLE T_APPS (ID VARCHAR(16) NOT NULL, APP_NAME VARCHAR(100) CHARACTER SET UTF8, "
      "APP_PATH VARCHAR(200) CHARACTER SET NONE, GROUPID VARCHAR(32) CHARACTER SET UTF8, "
      "APP_EXE VARCHAR(64), APP_RESERVE_2 VARCHAR(200))",
  };
  for (const WzDemoGame& game : kGames) {
    const std::optional<std::string> gbk = ToNarrow(936, game.path);
    if (!gbk) {
      *error = "cannot write the demo paths in GBK";
      return false;
    }
    // The GBK path goes in as a binary literal because its bytes are not valid UTF-8 text. A null
    // iconFile becomes the bare keyword NULL, not a quoted string.
    statements.push_back("INSERT INTO T_APPS VALUES (" + fbe::SqlStringLiteral(game.id) + ", " +
                         fbe::SqlStringLiteral(game.name) + ", " + fbe::SqlBinaryLiteral(*gbk) +
                         ", " + fbe::SqlStringLiteral(game.group) + ", " +
                         fbe::SqlStringLiteral(game.exe) + ", " +
                         (game.iconFile != nullptr ? fbe::SqlStringLiteral(game.iconFile)
                                                   : std::string("NULL")) +
                         ")");
  }
  {
    // The enclosing block destroys the database object before success is returned.
    std::unique_ptr<fbe::Database> database =
        fbe::Database::Create(*api, *fileName, fbe::kDefaultProviders, "UTF8", error);
    if (!database) return false;
    for (const std::string& statement : statements) {
      // Firebird needs a new table committed before rows can be inserted into it, hence a commit
      // per statement. A failure stops the loop with the earlier statements already committed.
      if (!database->Execute(statement, error) || !database->Commit(error)) return false;
    }
  }
  return true;
}

}  // namespace tsb::demo
