// Writes the small "icafe8" cafe machine that the plain-C test host serves:
//   NBMSClient\BarClientView.exe       the test helper under the client's name
//   NBMSClient\data\PkgMenuList.dat    one entry per game id given
//   Games\<id>\shelf.exe               each game's program, with an icon
//   steam\config\applist.vdf           the Steam application list
//   host\                              copies of the C host and the plug-in
// The C host runs from host\, so its host folder, and with it the icon cache
// that the first icon request of a game fills, is fresh on every run.
//
//   tsb_write_c_host_machine FOLDER ID...
//
// FOLDER is removed first. Exit status 0 when everything was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/support/icafe8_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/pe_writer.h"
#include "tools/fixtures/png_test_codec.h"

namespace {

using tsb::test::U8;
using tsb::test::W;

constexpr char kAppList[] =
    "\"applist\"\n{\n\t\"570\"\n\t{\n\t\t\"name\"\t\t\"Dota 2\"\n\t}\n\t\"730\"\n\t{\n"
    "\t\t\"name\"\t\t\"Counter-Strike 2\"\n\t}\n}\n";

/// The folder argument as a Windows path: a path from the root of a POSIX
/// system lies on drive Z:, which names the root there.
std::u16string FolderArgument(const char* argument) {
  std::optional<std::u16string> wide = tsb::ToWide(tsb::FileSystemCodePage(), argument);
  if (!wide || wide->empty()) return {};
  for (char16_t& c : *wide) {
    if (c == u'/') c = u'\\';
  }
  if ((*wide)[0] == u'\\') wide->insert(0, u"Z:");
  while (wide->size() > 3 && wide->back() == u'\\') wide->pop_back();
  return *wide;
}

bool Write(const std::u16string& path, const std::string& bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  std::uint32_t error = 0;
  if (!tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &error)) {
    std::fprintf(stderr, "tsb_write_c_host_machine: cannot write a file (error %u)\n", error);
    return false;
  }
  return true;
}

/// Copies the file `name` of this program's folder to `to`.
bool CopyBeside(std::u16string_view name, const std::u16string& to) {
  tsb::CreateDirectories(tsb::ParentPath(to));
  std::uint32_t error = 0;
  if (!tsb::CopyFileReplace(tsb::JoinPath(tsb::test::BinaryFolder(), name), to, &error)) {
    std::fprintf(stderr, "tsb_write_c_host_machine: cannot copy a program (error %u)\n", error);
    return false;
  }
  return true;
}

/// A 32 by 32 icon in one of a few colours.
std::string GameProgram(std::size_t index) {
  static const std::uint32_t kColours[] = {0xFFD9482B, 0xFF2B7BD9, 0xFF2BD96B};
  tsb::test::TestImage image = tsb::test::MakeImage(32, 32, kColours[index % 3]);
  return tsb::test::WritePeWithIcons({{{image, tsb::test::IcoEncoding::kBmp32}}});
}

bool WriteMachine(const std::u16string& folder, const std::vector<std::uint32_t>& ids) {
  std::string catalog = tsb::test::Icafe8Header();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string id = std::to_string(ids[i]);
    const std::u16string gameFolder = tsb::JoinPath(folder, u"Games\\" + W(id));
    if (!Write(tsb::JoinPath(gameFolder, u"shelf.exe"), GameProgram(i))) return false;
    tsb::test::Icafe8Entry entry;
    entry.id = ids[i];
    entry.name = "Shelf " + id;
    entry.type = "Demo";
    entry.startFile = "shelf.exe";
    entry.file = "shelf.exe";
    entry.path = tsb::test::Ansi(U8(gameFolder) + "\\");
    catalog += tsb::test::Icafe8EntryBytes(entry);
  }
  const std::u16string host = W(TSB_C_HOST_FILE_NAME);
  const std::u16string plugin = W(TSB_PLUGIN_FILE_NAME);
  return Write(tsb::JoinPath(folder, u"NBMSClient\\data\\PkgMenuList.dat"), catalog) &&
         CopyBeside(W(TSB_HELPER_FILE_NAME),
                    tsb::JoinPath(folder, u"NBMSClient\\BarClientView.exe")) &&
         Write(tsb::JoinPath(folder, u"steam\\config\\applist.vdf"), kAppList) &&
         CopyBeside(host, tsb::JoinPath(folder, u"host\\" + host)) &&
         CopyBeside(plugin, tsb::JoinPath(folder, u"host\\" + plugin));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tsb_write_c_host_machine FOLDER ID...\n", stderr);
    return 2;
  }
  const std::u16string folder = FolderArgument(argv[1]);
  std::vector<std::uint32_t> ids;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || id == 0 || id > 0xFFFFFFFFul) {
      std::fprintf(stderr, "tsb_write_c_host_machine: not a game id: %s\n", argv[i]);
      return 2;
    }
    ids.push_back(static_cast<std::uint32_t>(id));
  }
  if (folder.empty()) {
    std::fputs("tsb_write_c_host_machine: the folder name cannot be converted\n", stderr);
    return 2;
  }
  tsb::RemoveTree(folder);
  return WriteMachine(folder, ids) ? 0 : 1;
}
