// Fuzzes "/ico", "/hot" and "/steamtq_list" with hostile "id" and
// "diskless" values against a small fake machine: every kind's icon folders
// hold real icons, and trap files lie beside and above them. Each request
// must be answered exactly once; a 200 answer may only carry one of the
// icon files, an extracted PNG, a JSON list, or the Steam file.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "catalog/game_store.h"
#include "core/endpoints.h"
#include "core/plugin_state.h"
#include "fuzz/fuzz_folder.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"
#include "tools/fixtures/fake_host.h"

namespace {

// Each input becomes one request to one of three endpoints, run against a Machine that is built on
// the first call and shared by all later ones. The first byte picks the endpoint, the second says
// which query values are present, and the rest supplies their text. File contents act as labels:
// the checks recognise which file was served by its bytes alone, so the marker texts must stay
// distinct. A failed check aborts the process, which the fuzzer records as a crash.
constexpr std::string_view kTrap = "TRAP";
constexpr std::string_view kIcon = "ICON";
constexpr std::string_view kPngSignature = "\x89PNG";
constexpr std::string_view kAppList = "\"applist\" { \"7\" \"Seven\" }";

void Check(bool condition) {
  if (!condition) std::abort();
}

// Makes the parent folders first, and aborts if the write fails: a trap or icon that was never
// written would let the later checks pass without testing anything.
void Put(const std::u16string& path, std::string_view bytes) {
  tsb::CreateDirectories(tsb::ParentPath(path));
  Check(tsb::WriteAll(path, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

// The machine and the plug-in's state, made once per process.
struct Machine {
  Machine() {
    root = tsb::fuzz::ScratchFolder(u"endpoint");
    // The drive letters point into the scratch folder, so the "B:\" and "E:\" paths given to the
    // store and host below reach the files that Put writes under root.
    Check(tsb::MapDriveLetter(u'B', tsb::JoinPath(root, u"B")));
    Check(tsb::MapDriveLetter(u'E', tsb::JoinPath(root, u"E")));
    // The state keeps a pointer to a sibling member, so a Machine must stay where it was built.
    // The host is declared before the state and therefore outlives it on destruction.
    state.host = &host;
    host.steamVolume = u"E:\\";
    tsb::StartupValues startup;
    startup.paths.cacheRoot = tsb::JoinPath(root, u"cache");
    state.startup.Publish(std::move(startup));
    tsb::GameStore& store = state.store;
    store.SetProgramPath(tsb::DisklessKind::kNds, u"B:\\nds\\bin\\GameMenu64.exe");
    store.SetProgramPath(tsb::DisklessKind::kCloud, u"B:\\cloud\\bin\\lwmenu64.exe");
    store.SetProgramPath(tsb::DisklessKind::kIcafe8, u"B:\\bar\\bin\\BarClientView.exe");
    store.SetProgramPath(tsb::DisklessKind::kWz, u"B:\\wz\\GM.exe");
    for (const char16_t* id : {u"7", u"12"}) {
      tsb::GameRecord record;
      tsb::SetField(record.id, id);
      // Path and file together name "B:\games\game.exe", which is written below with the trap
      // text. An answer that hands over the program's own bytes is therefore caught.
      tsb::SetField(record.path, u"B:\\games\\");
      tsb::SetField(record.file, u"game.exe");
      tsb::SetField(record.startFile, u"game.exe");
      store.AddGame(record);
    }
    store.HotLists().nds = {"7", "12"};
    store.HotLists().wz = {"7"};
    store.SetCurrentKind(tsb::DisklessKind::kNds);

    const std::u16string b = tsb::JoinPath(root, u"B");
    for (const char16_t* id : {u"7", u"12"}) {
      const std::u16string name(id);
      // The icon folders have to fit the program paths set above: for this kind the program is in
      // "nds\bin" and its icons are in "nds\xicons\gameicon". Moving one without the other would
      // leave the icon lookups with nothing to find.
      Put(tsb::JoinPath(b, u"nds\\xicons\\gameicon\\" + name + u".ico"), kIcon);
      Put(tsb::JoinPath(b, u"cloud\\gameicon\\Icon\\" + name + u".ico"), kIcon);
      Put(tsb::JoinPath(b, u"bar\\BCData\\15113\\IcoResource\\Resource\\" + name + u".png"),
          kIcon);
      Put(tsb::JoinPath(b, u"wz\\Icon48\\" + name + u".ico"), kIcon);
    }
    // Files a request must never reach.
    for (const char16_t* trap :
         {u"secret.ico", u"secret.png", u"nds\\secret.ico", u"nds\\xicons\\secret.ico",
          u"nds\\bin\\secret.ico", u"cloud\\gameicon\\secret.ico", u"bar\\secret.png",
          u"bar\\BCData\\15113\\IcoResource\\secret.png", u"wz\\secret.ico", u"games\\game.exe",
          u"games\\secret.ico"}) {
      Put(tsb::JoinPath(b, trap), kTrap);
    }
    Put(tsb::JoinPath(root, u"cache\\secret.png"), kTrap);
    Put(tsb::JoinPath(root, u"cache\\$web\\secret.png"), kTrap);
    Put(tsb::JoinPath(root, u"E\\steam\\config\\applist.vdf"), kAppList);
    Put(tsb::JoinPath(root, u"E\\steam\\secret.vdf"), kTrap);
  }

  std::u16string root;
  tsb::test::RecordingHost host;
  tsb::PluginState state;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix compares unequal, since substr clamps the length rather than
  // throwing.
  return text.substr(0, prefix.size()) == prefix;
}

bool IsJson(const std::string& body) {
  // The default parse flags refuse anything but white space after the root value, so a list
  // followed by stray bytes fails.
  rapidjson::Document document;
  document.Parse(body.data(), body.size());
  return !document.HasParseError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Machine machine;
  if (size < 2) return 0;
  const std::uint8_t endpoint = data[0] % 3;
  const std::uint8_t present = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // The first 0x01 byte separates the two values. After the two leading bytes 00 03, the bytes 37
  // 01 6E 64 73 ask the icon endpoint for id "7" and diskless "nds". A later 0x01 stays part of
  // the diskless value.
  const std::size_t split = rest.find('\x01');
  std::map<std::string, std::string> query;
  // Without a separator, split is npos and the whole rest becomes the id.
  if ((present & 1) != 0) query["id"] = std::string(rest.substr(0, split));
  // Needs the separator as well as its bit, so a missing "diskless" and an empty one are both
  // reachable: the latter when 0x01 is the last byte.
  if ((present & 2) != 0 && split != std::string_view::npos) {
    query["diskless"] = std::string(rest.substr(split + 1));
  }
  tsb::test::RecordingSession session(query);
  switch (endpoint) {
    case 0:
      tsb::OnGameIcon(machine.state, session);
      break;
    case 1:
      tsb::OnHotGames(machine.state, session);
      break;
    default:
      tsb::OnSteamAppList(machine.state, session);
      break;
  }
  // Comes before front(), which needs at least one response; a second answer fails here too.
  Check(session.responses.size() == 1);
  const tsb::test::SentResponse& sent = session.responses.front();
  // Tested ahead of the status, so trap text in an error answer also counts as a failure.
  Check(sent.body.find(kTrap) == std::string::npos);
  if (sent.status != 200) return 0;
  switch (endpoint) {
    case 0:
      // An icon file must come back whole and unchanged, while an extracted image is known only by
      // its first four bytes.
      Check(sent.body == kIcon || StartsWith(sent.body, kPngSignature));
      break;
    case 1:
      Check(IsJson(sent.body));
      break;
    default:
      Check(sent.body == kAppList || IsJson(sent.body));
      break;
  }
  return 0;
}
