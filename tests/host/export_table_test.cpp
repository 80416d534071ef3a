// The plug-in library exports HearthliftInit and nothing else of ours.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

#ifdef TSB_EXPORT_LIST_TOOL
// Runs an external symbol lister on the built plug-in library and compares the defined dynamic
// symbols with the one expected name. The build supplies the lister's path through a macro;
// without it the constant is null and the test skips itself.
constexpr const char* kExportListTool = TSB_EXPORT_LIST_TOOL;
#else
constexpr const char* kExportListTool = nullptr;
#endif

TEST(ExportTableTest, OnlyHearthliftInitIsExported) {
  // Has to come before the command is built, because appending a null pointer to a std::string is
  // undefined.
  if (kExportListTool == nullptr) GTEST_SKIP() << "no symbol lister for this target";
  std::u16string plugin = JoinPath(test::BinaryFolder(), test::W(TSB_PLUGIN_FILE_NAME));
  std::optional<std::string> native = ToNativeFileName(plugin);
  ASSERT_TRUE(native.has_value());
  std::u16string command =
      test::W(std::string("\"") + kExportListTool + "\" -D --defined-only \"" + *native + "\"");
  std::string output;
  std::uint32_t exitCode = 1;
  ASSERT_TRUE(RunCmd(
      command, nullptr,
      [&output](const char* data, std::uint32_t size) {
        output.append(data, size);
        return true;
      },
      &exitCode));
  ASSERT_EQ(exitCode, 0u) << output;

  // Lines are "address type name"; the linker's own markers are not ours.
  const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};
  std::set<std::string> exported;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // Passes over lines with fewer than three fields, such as blank ones.
    if (!(fields >> address >> type >> name)) continue;
    if (kLinkerSymbols.count(name) == 0) exported.insert(name);
  }
  // Set equality fails for an extra export and equally when HearthliftInit itself is absent.
  EXPECT_EQ(exported, std::set<std::string>{"HearthliftInit"}) << output;
}

}  // namespace
}  // namespace tsb
