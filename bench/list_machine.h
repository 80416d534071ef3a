// The fake machines and the session of the benchmarks that run a first
// "/list" in their own process: a "cloud" or "eyoo" cafe of many games in a
// temporary folder, its drives mapped for this process and the children it
// starts, and the host's session of the one request.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_api.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "tests/support/running_program.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/iconslib_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace tsb::bench {

/// The mask of the "cloud" catalogues written here (the built-in one).
inline constexpr std::uint8_t kCloudMask = 0x5A;

/// The host's session of one "/list": keeps the status and where the body
/// it was handed lies, copying nothing.
class ListSession final : public IHttpSession {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void SendResponse(std::int32_t status, const char* /*contentType*/, const void* body,
                    std::uint64_t length) override {
    status_ = status;
    body_ = std::string_view(static_cast<const char*>(body), static_cast<std::size_t>(length));
  }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
  const char* GetQueryValue(const char* /*name*/, std::uint64_t* /*length*/) override {
    return nullptr;
  }

  std::int32_t status() const { return status_; }
  /// Valid while the plug-in state that sent it lives.
  std::string_view body() const { return body_; }

 private:
  std::int32_t status_ = 0;
  std::string_view body_;
};

/// The name of game `i`, of the demo machine's kind: Chinese and Latin
/// names, with a number from the 17th game on.
inline std::string ListGameName(int i) {
  static const char* const kChinese[] = {"英雄联盟", "穿越火线", "地下城与勇士", "王者荣耀",
                                         "和平精英", "梦幻西游", "永劫无间",     "原神"};
  static const char* const kLatin[] = {"Counter-Strike 2", "Dota 2",    "PUBG",
                                       "Apex Legends",     "Valorant",  "Minecraft",
                                       "Overwatch 2",      "Rocket League"};
  std::string name = i % 2 == 0 ? kChinese[(i / 2) % 8] : kLatin[(i / 2) % 8];
  if (i >= 16) name += " " + std::to_string(i / 16 + 1);
  return name;
}

/// The masked "cloud" catalogue of `games` games of the demo machine's kind
/// (a start program, an install folder, the client's start link).
inline std::string CloudCatalogBytes(int games) {
  std::vector<test::WireGame> list;
  list.reserve(static_cast<std::size_t>(games));
  for (int i = 0; i < games; ++i) {
    const std::uint64_t id = 10001 + static_cast<std::uint64_t>(i);
    list.emplace_back(id, ListGameName(i), "game" + std::to_string(id) + ".exe",
                      "D:\\Games\\" + std::to_string(id));
  }
  return test::MaskBytes(test::CloudCatalog(list), kCloudMask);
}

/// A machine of `games` games of "cloud" (B:\lwclient64\config\kgame.dat)
/// or "eyoo" (its client program running, B:\eyoo\STdataEx.dat and an icon
/// library of `iconBytes` an icon), holding the vendor-programs lock.
class ListMachine {
 public:
  ListMachine(std::string_view kind, int games, std::size_t iconBytes = 1024) {
    for (char16_t letter : std::u16string_view(u"BEG")) {
      MapDriveLetter(letter, dir_.MakeDir(std::u16string(1, letter)));
    }
    if (kind == "cloud") {
      dir_.WriteFile(u"B\\lwclient64\\config\\kgame.dat", CloudCatalogBytes(games));
      return;
    }
    std::vector<std::vector<test::SqlValue>> rows;
    std::vector<test::IconsLibEntry> icons;
    for (int i = 0; i < games; ++i) {
      // GUIDs in another order than the rows, as a vendor's ids come.
      const auto scattered = static_cast<unsigned>(static_cast<std::uint64_t>(i) * 7919 % 1000003);
      char guid[64];
      std::snprintf(guid, sizeof guid, "{%08X-1234-5678-9ABC-%012X}", scattered, i * 31);
      const std::string id = std::to_string(10001 + i);
      rows.push_back({ListGameName(i), "网络游戏", "game" + id + ".exe", "game" + id + ".exe",
                      "D:\\Games\\" + id + "\\", std::to_string(i % 97), std::string(guid)});
      test::IconsLibEntry icon;
      icon.key = ParseGuid(test::W(guid)).value_or(std::array<std::uint8_t, 16>{});
      icon.image.resize(iconBytes);
      for (std::size_t b = 0; b < iconBytes; ++b) {
        icon.image[b] = static_cast<std::uint8_t>(b * 7 + static_cast<std::size_t>(i));
      }
      icons.push_back(std::move(icon));
    }
    const std::u16string folder = dir_.MakeDir(u"B\\eyoo");
    const auto native = ToNativeFileName(JoinPath(folder, u"STdataEx.dat"));
    written_ = native && test::WriteSqliteDatabase(*native, {test::GameTable(rows)});
    icons_ = dir_.WriteFile(u"B\\eyoo\\appdata\\iconslib.dat", test::IconsLibBytes(icons));
    program_ = std::make_unique<test::RunningProgram>(dir_.Sub(u"B\\eyoo\\eyoocore.exe"));
  }

  bool ready() const { return written_ && (program_ == nullptr || program_->running()); }
  /// The icon library's size (0 for "cloud").
  std::uint64_t IconLibraryBytes() const {
    FileStamp stamp;
    return !icons_.empty() && GetFileStamp(icons_, stamp) ? stamp.size : 0;
  }

 private:
  test::VendorProgramsLock lock_;
  test::TempDir dir_;
  std::u16string icons_;
  std::unique_ptr<test::RunningProgram> program_;
  bool written_ = true;
};

}  // namespace tsb::bench
