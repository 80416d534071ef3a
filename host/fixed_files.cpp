// Mapping request paths to the files of the fixed-answer folder.
#include "host/fixed_files.h"

#include "platform/path.h"
#include "platform/text.h"

namespace tsb::devhost {

namespace {

// Builds the answer file's path from the folder and the decoded request path, one component at a
// time. Each component is checked before it is converted and joined, so a bad one ends the walk
// with nullopt.
bool SafeComponent(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  for (char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace

std::optional<std::u16string> FixedFileFor(std::u16string_view folder,
                                           std::string_view relativePath) {
  if (relativePath.empty() || relativePath.front() != '/') return std::nullopt;
  std::u16string file(folder);
  std::string_view rest = relativePath.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    // Without a further slash the count is npos and takes the whole rest. "/a/" gives "a", then an
    // empty component, which is refused.
    const std::string_view component = rest.substr(0, slash);
    if (!SafeComponent(component)) return std::nullopt;
    std::optional<std::u16string> wide = ToWide(kCpUtf8, component);
    if (!wide) return std::nullopt;
    file = JoinPath(file, *wide);
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return file;
}

}  // namespace tsb::devhost
