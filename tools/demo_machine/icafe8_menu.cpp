// Writes PkgMenuList.dat entries in the short-header layout.
#include "tools/demo_machine/icafe8_menu.h"

#include <algorithm>

#include "tools/fixtures/byte_writer.h"

namespace tsb::demo {

namespace {

using test::PutU32BigEndian;

/// A fixed field of `width` bytes: the text, cut to fit, then zeros.
void PutFixed(std::string& out, const std::string& text, std::size_t width) {
  const std::size_t length = std::min(text.size(), width);
  out.append(text, 0, length);
  out.append(width - length, '\0');
}

void PutCounted(std::string& out, const std::string& text) {
  PutU32BigEndian(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

}  // namespace

std::string Icafe8MenuFile(const std::vector<Icafe8MenuGame>& games) {
  std::string out(4, '\0');
  for (const Icafe8MenuGame& game : games) {
    PutU32BigEndian(out, game.id);
    out.append(4, '\0');
    PutFixed(out, game.name, 33);
    PutFixed(out, game.type, 65);
    out.append(4, '\0');
    PutFixed(out, game.startFile, 65);
    PutFixed(out, game.file, 65);
    out.append(16, '\0');
    out.push_back('\1');  // layout flag: short header
    out.append(16, '\0');
    PutCounted(out, game.path);
    PutCounted(out, game.path2);
    PutCounted(out, {});
    out.append(25, '\0');
  }
  return out;
}

}  // namespace tsb::demo
