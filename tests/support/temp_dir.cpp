// Temporary folders and small text helpers for the tests.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/module_info.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace tsb::test {

namespace {
// Gives each test its own folder and converts text between UTF-8 and UTF-16. A TempDir creates its
// folder on construction and removes the whole tree on destruction, so paths from Sub, WriteFile
// and MakeDir are useful only while it lives. The counter is shared by all threads of the process.
std::atomic<unsigned> gCounter{0};
}

TempDir::TempDir() {
  // Process id, tick count and counter together keep names apart: two folders made in process 4120
  // at tick 98765 could end in 4120-98765-0 and 4120-98765-1.
  std::string name = "tsb-test-" + std::to_string(CurrentProcessId()) + "-" +
                     std::to_string(TickCount64()) + "-" + std::to_string(gCounter++);
  path_ = JoinPath(TempFolder(), W(name));
  CreateDirectories(path_);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::u16string TempDir::Sub(std::u16string_view relative) const {
  return JoinPath(path_, relative);
}

std::u16string TempDir::WriteFile(std::u16string_view relative, std::string_view bytes) const {
  std::u16string full = Sub(relative);
  CreateDirectories(ParentPath(full));
  std::uint32_t error = 0;
  // A failed write is recorded but does not stop the test; the path is returned either way.
  EXPECT_TRUE(WriteAll(full, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &error))
      << "cannot write " << U8(full) << " error " << error;
  return full;
}

std::u16string TempDir::MakeDir(std::u16string_view relative) const {
  std::u16string full = Sub(relative);
  CreateDirectories(full);
  return full;
}

std::u16string BinaryFolder() { return ParentPath(ProcessModuleFileName()); }

std::u16string W(std::string_view utf8) {
  auto wide = Utf8ToUtf16Strict(utf8);
  if (!wide) {
    ADD_FAILURE() << "test text is not UTF-8";
    return {};
  }
  return *wide;
}

std::string U8(std::u16string_view wide) { return Utf16ToUtf8Lenient(wide); }

}  // namespace tsb::test
