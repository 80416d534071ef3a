// Writes the starting corpus of every fuzz target from the fixture writers
// the tests use, so that each run starts from inputs the readers accept:
//
//   tsb_fuzz_seeds <corpus folder>
//
// makes <corpus folder>/<target>/seed-<n> for each target named here.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "online/hot_games.h"
#include "platform/text.h"
#include "tools/fixtures/icafe8_writer.h"
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/menu_zip_writer.h"
#include "tools/fixtures/pe_writer.h"
#include "tools/fixtures/wire_format_writer.h"

namespace {

using tsb::test::IcoEncoding;
using tsb::test::IcoEntry;

// Low byte first, the order in which the fuzz targets rebuild their units: U+738B becomes 8B 73.
std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// A game list as list_answer_fuzzer reads it: the kind's index, then each
// game's eight fields as a length and that many UTF-16 units.
std::string ListInput(std::uint8_t kind, const std::vector<std::vector<std::u16string>>& games) {
  std::string bytes(1, static_cast<char>(kind));
  for (const auto& fields : games) {
    for (const std::u16string& field : fields) {
      // The reader takes this byte modulo 48, so a field must stay below 48 units; a longer one
      // would make it read the rest of the input out of step.
      bytes.push_back(static_cast<char>(field.size()));
      bytes += Utf16Bytes(field);
    }
  }
  return bytes;
}

// One image per encoding, with a fully transparent pixel and a half-transparent image among them.
// The PNG must stay first, because Seeds takes entry 0 for its file with a single icon.
std::vector<IcoEntry> Icons() {
  tsb::test::TestImage image = tsb::test::MakeImage(16, 16, 0xFF2060A0u);
  image.SetPixel(0, 0, 0x00000000u);
  return {{image, IcoEncoding::kPng}, {tsb::test::MakeImage(32, 32, 0x80FF0000u), IcoEncoding::kBmp32},
          {tsb::test::MakeImage(8, 8, 0xFF00FF00u), IcoEncoding::kBmp4}};
}

std::map<std::string, std::vector<std::string>> Seeds() {
  std::map<std::string, std::vector<std::string>> seeds;
  const std::string menu = tsb::test::MenuXml({"12", "7", "30001"}, {"99"});
  seeds["menu_archive_fuzzer"] = {
      tsb::test::WriteZipArchive({{"upload/res/menu.xml", menu}}),
      tsb::test::WriteZipArchive({{"upload/res/", "", true}, {"UPLOAD/RES/MENU.XML", menu, false, true},
                                  {"other.txt", "x"}}),
  };
  seeds["menu_scan_fuzzer"] = {menu};
  const std::vector<IcoEntry> icons = Icons();
  seeds["icon_png_fuzzer"] = {tsb::test::WriteIcoFile(icons),
                              tsb::test::WriteIcoFile({icons[0]}),
                              tsb::test::WritePeWithIcons({icons})};
  seeds["icon_decode_fuzzer"] = seeds["icon_png_fuzzer"];
  seeds["nds_reader_fuzzer"] = {
      tsb::test::NdsCatalog({{7, "Seven", "seven.exe", "D:\\Games\\Seven", "seven.ico"},
                             {8, "\xE7\x8E\x8B\xE8\x80\x85"}})};
  seeds["cloud_reader_fuzzer"] = {tsb::test::CloudCatalog({{7, "Seven", "seven.exe", "D:\\G"}})};
  tsb::test::Icafe8Entry entry;
  entry.id = 7;
  entry.name = "Seven";
  entry.path = "D:\\Games\\Seven";
  tsb::test::Icafe8Entry longEntry = entry;
  longEntry.id = 30001;
  longEntry.flag = 0;
  longEntry.longHeader = true;
  seeds["icafe8_reader_fuzzer"] = {tsb::test::Icafe8Header() + tsb::test::Icafe8EntryBytes(entry) +
                                   tsb::test::Icafe8EntryBytes(longEntry)};
  const auto gbk = tsb::ToNarrow(936, u"\u738B\u8005\u8363\u8000");
  seeds["text_fuzzer"] = {
      "plain ascii",
      "\xE7\x8E\x8B\xE8\x80\x85\xF0\x9F\x8E\xAE \"quoted\\\" \x01",
      gbk ? *gbk : std::string(),
      "{\"data\":[{\"title\":\"\xE7\x83\xAD\xE9\x97\xA8\xE6\xB8\xB8\xE6\x88\x8F\",\"details\":"
      "[{\"resourceId\":12},{\"resourceId\":\"7\"}]}]}",
      "<a href=\"cgm://gid=12&runtype=0\"></a><a href=\"cgm://gid=7&x\"></a>",
  };
  const std::vector<std::u16string> seven = {u"7",         u"Seven",   u"D:\\Games\\Seven\\",
                                             u"",          u"FPS",     u"seven.exe",
                                             u"seven.exe", u"cgm://gid=7&runtype=0"};
  const std::vector<std::u16string> wide = {u"\u738B&id=1", u"\u738B\u8005", u"", u"",
                                            u"",            u"",            u"", u""};
  for (std::uint8_t kind = 0; kind < 5; ++kind) {
    seeds["list_answer_fuzzer"].push_back(ListInput(kind, {seven, wide}));
  }
  // The endpoint, which query values are present, then "id\x01diskless".
  using namespace std::string_literals;
  seeds["endpoint_fuzzer"] = {"\x00\x03"s + "7\x01nds", "\x00\x03"s + "12\x01cloud",
                              "\x00\x03"s + "7\x01icafe8", "\x00\x03"s + "7\x01wz",
                              "\x00\x03"s + "..\x01nds", "\x01\x02"s + "\x01nds",
                              "\x01\x02"s + "\x01wz", "\x02\x00"s};
  // Hot-list pages: the icafe8 index page in its forms, nested as deep as
  // its reader allows and one level deeper, and a "cloud" page.
  const std::string nested(tsb::kMaxHotPageNesting - 5, '[');
  const std::string closed(tsb::kMaxHotPageNesting - 5, ']');
  seeds["hot_page_fuzzer"] = {
      R"({"data":[{"title":"热门游戏","details":[{"resourceId":"00123"},{"resourceId":456},{}]}]})",
      R"({"data":{"a":{"title":"x"},"b":{"details":{"k":{"resourceId":7}},"title":"热门游戏"}}})",
      R"({"data":[{"title":"热门游戏","details":[{"resourceId":9,"x":)" + nested + closed + "}]}]}",
      R"({"data":[{"title":"热门游戏","details":[{"resourceId":9,"x":)" + nested + "[]" + closed +
          "}]}]}",
      "<a href=\"cgm://gid=12&runtype=0\"></a><a href=\"cgm://gid=7&runtype=0\"></a>",
  };
  // Log values split at 0xFE: forged lines, escapes, GBK and UTF-8 text, a
  // value long enough to be cut, one repeated, and one that reads as UTF-16
  // with a lone surrogate.
  seeds["log_line_fuzzer"] = {
      "k\r\n[09:15:02.047][T:000001][error][X]forged\xFE\x1B[2J\t\x7F\xFE" + (gbk ? *gbk : ""s) +
          "\xFE\xE2\x80\xA8\xC2\x85\xE2\x80\xAE",
      std::string(3000, 'x') + "\xFE" + std::string(3000, 'x') + "\xFEsame\xFEsame\xFEsame",
      "a\x00"
      "b\x00\x00\xD8\x0A\x00\x0D\x00\xFE\xFF\xFE\x01\x20\x20"s,
  };
  seeds["command_line_fuzzer"] = {
      Utf16Bytes(u"\"C:\\host\\tools\\fbe.exe\" gmdb.fdb wzgames.json"),
      Utf16Bytes(u"prog a\\\\\"b c\" \"d\"\"e\" f\\"),
  };
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsb_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::map<std::string, std::vector<std::string>> seeds;
  try {
    seeds = Seeds();
  } catch (const std::exception& error) {
    // A fixture writer refused its input.
    std::fprintf(stderr, "tsb_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  for (const auto& [target, inputs] : seeds) {
    std::filesystem::create_directories(root / target);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::ofstream out(root / target / ("seed-" + std::to_string(i)), std::ios::binary);
      out << inputs[i];
      if (!out) {
        std::fprintf(stderr, "cannot write the seeds of %s\n", target.c_str());
        return 1;
      }
    }
  }
  return 0;
}
