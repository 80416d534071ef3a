// The rules of a whole-file read over a file whose content, sizes and read
// lengths the test sets: the end seen by the read itself (no second size
// query for a file that did not change), a file that grew or shrank between its open
// and its read read again, reads cut into the largest a read may ask for,
// and the same rules on real files through ReadAll, ReadFileBytes and
// FileFolder::ReadBytes.
#include "platform/whole_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace tsb {
namespace {

/// What the file holds at each open or fresh size query, and how it reads.
struct Script {
  std::uint64_t openSize = 0;  ///< the size the open gives
  /// The content the reads of each attempt see (the last one stays): the
  /// file changes again after each size taken anew.
  std::vector<std::string> contents;
  /// The most one system read gives (a file system that cuts reads short).
  std::size_t readLimit = ~std::size_t{0};
};

/// Counts of the calls the rules made.
struct Calls {
  int reads = 0;
  int sizes = 0;
  int rewinds = 0;
};

/// A file with the calls of ReadingFile over a script. Its size is that of
/// what it holds now; a rewind starts the next attempt's content.
class ScriptedFile {
 public:
  static constexpr std::size_t kLargestRead = 4;
  static inline const Script* script = nullptr;
  static inline Calls* calls = nullptr;

  bool Read(void* data, std::size_t size, std::size_t& got, std::uint32_t* /*error*/) {
    ++calls->reads;
    EXPECT_LE(size, kLargestRead);
    const std::string& content = Content();
    const std::size_t left = content.size() - std::min(position_, content.size());
    got = std::min({size, left, script->readLimit});
    std::memcpy(data, content.data() + position_, got);
    position_ += got;
    return true;
  }
  bool Size(std::uint64_t& size, std::uint32_t* /*error*/) {
    ++calls->sizes;
    size = Content().size();
    return true;
  }
  bool Rewind(std::uint32_t* /*error*/) {
    ++calls->rewinds;
    ++attempt_;
    position_ = 0;
    return true;
  }

 private:
  const std::string& Content() const {
    return script->contents[std::min(attempt_, script->contents.size() - 1)];
  }

  std::size_t attempt_ = 0;
  std::size_t position_ = 0;
};

struct Outcome {
  bool ok = false;
  std::string out;
  std::uint32_t error = 0;
  Calls calls;
};

Outcome ReadScripted(const Script& script) {
  Outcome outcome;
  ScriptedFile::script = &script;
  ScriptedFile::calls = &outcome.calls;
  auto open = [&](ScriptedFile&, std::uint64_t& size) {
    size = script.openSize;
    return true;
  };
  outcome.ok = whole_read::ReadWhole<ScriptedFile>(open, outcome.out, kNoSizeLimit, 0,
                                                   kNoSizeLimit, &outcome.error);
  return outcome;
}

TEST(WholeReadTest, TheReadItselfSeesTheEndOrTheChange) {
  struct Case {
    const char* what;
    Script script;
    bool ok;
    const char* out;
    Calls calls;
  };
  const Case cases[] = {
      // 6 bytes and one more asked: reads of 4 and 2, the short one the end.
      {"unchanged", {6, {"abcdef"}}, true, "abcdef", {2, 0, 0}},
      // One byte asked, none given.
      {"empty", {0, {""}}, true, "", {1, 0, 0}},
      // 8 bytes and one more: 4, 4 and a read that gives nothing.
      {"a multiple of the largest read", {8, {"abcdefgh"}}, true, "abcdefgh", {3, 0, 0}},
      // 4 bytes where 3 were asked for and one more; then 6 and one more.
      {"grew between the open and the read", {3, {"abcdef"}}, true, "abcdef", {1 + 2, 1, 1}},
      {"shrank between the open and the read", {6, {"abc"}}, true, "abc", {1 + 1, 1, 1}},
      {"emptied between the open and the read", {5, {""}}, true, "", {1 + 1, 1, 1}},
      {"grows at every read", {1, {"ab", "abc", "abcd"}}, false, "", {3, 2, 2}},
      // A system read that stops short counts as the end: the file looks
      // shorter than it is at every attempt.
      {"reads cut short", {6, {"abcdef"}, 2}, false, "", {3, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ReadScripted(c.script);
    EXPECT_EQ(outcome.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(outcome.out, c.out);
    } else {
      EXPECT_EQ(outcome.error, kErrorSharingViolation);
    }
    EXPECT_EQ(outcome.calls.reads, c.calls.reads);
    EXPECT_EQ(outcome.calls.sizes, c.calls.sizes);
    EXPECT_EQ(outcome.calls.rewinds, c.calls.rewinds);
  }
}

TEST(WholeReadTest, TheFaultSeamMakesAnUnchangedFileReadAgain) {
  const Script script{6, {"abcdef"}};
  SetFaultTimes(FaultPoint::kFileChanged, 1, 1);
  const Outcome outcome = ReadScripted(script);
  SetFault(FaultPoint::kFileChanged, 0);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.out, "abcdef");
  EXPECT_EQ(outcome.calls.sizes, 1);
  EXPECT_EQ(outcome.calls.reads, 4);
}

// Real files of sizes around the buffers the backends and the C library
// use, read whole by every read of the file layer, into buffers that held
// something before (larger and smaller).
TEST(WholeReadTest, RealFilesReadWholeByEveryRead) {
  test::TempDir dir;
  const std::size_t sizes[] = {0, 1, 2, 4095, 4096, 4097, 65536, 300001};
  const FileFolder folder(dir.path());
  std::string previous(70000, 'p');
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 % 251);
    const std::u16string name = u"f" + test::W(std::to_string(size));
    const std::u16string path = dir.WriteFile(name + u".bin", content);

    std::string all = previous;
    std::uint32_t error = 0;
    ASSERT_TRUE(ReadAll(path, all, &error));
    EXPECT_EQ(all, content);

    std::vector<std::uint8_t> bytes(previous.begin(), previous.end());
    ASSERT_EQ(ReadFileBytes(path, bytes), static_cast<std::int64_t>(size));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

    std::vector<std::uint8_t> fromFolder(previous.begin(), previous.end());
    ASSERT_EQ(folder.ReadBytes(name, u".bin", fromFolder), static_cast<std::int64_t>(size));
    EXPECT_EQ(std::string(fromFolder.begin(), fromFolder.end()), content);
    previous = content;
  }
}

}  // namespace
}  // namespace tsb
