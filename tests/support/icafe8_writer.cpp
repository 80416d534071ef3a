// Writes "icafe8" PkgMenuList.dat fixtures.
#include "tests/support/icafe8_writer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/text.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/byte_writer.h"

namespace tsb::test {

namespace {
void AppendFixed(std::string& out, const std::string& text, std::size_t size) {
  EXPECT_LE(text.size(), size) << "fixture text longer than its field";
  std::string field = text.substr(0, size);
  field.resize(size, '\0');
  out += field;
}

void AppendCounted(std::string& out, const std::string& text) {
  PutU32BigEndian(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}
}  // namespace

std::string Ansi(std::string_view utf8) {
  std::optional<std::string> narrow = ToNarrow(kCpAnsi, W(utf8));
  if (!narrow) {
    ADD_FAILURE() << "text has no ANSI form: " << utf8;
    return {};
  }
  return *narrow;
}

std::string Icafe8EntryBytes(const Icafe8Entry& entry) {
  std::string out;
  PutU32BigEndian(out, entry.id);
  out.append(4, '\0');
  AppendFixed(out, entry.name, 33);
  AppendFixed(out, entry.type, 65);
  out.append(4, '\0');
  AppendFixed(out, entry.startFile, 65);
  AppendFixed(out, entry.file, 65);
  out.append(16, '\0');
  out.push_back(static_cast<char>(entry.flag));
  out.append(16, '\0');
  if (entry.longHeader) out.append(5, '\0');
  AppendCounted(out, entry.path);
  AppendCounted(out, entry.path2);
  AppendCounted(out, entry.block);
  out.append(entry.longHeader ? 20 : 25, '\0');
  return out;
}

std::string Icafe8Header() {
  return std::string(4, '\0');
}

}  // namespace tsb::test
