// Small helpers shared by the catalogue reader tests.
#include "tests/catalog/catalog_test_util.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/temp_dir.h"

namespace tsb::test {

// The initialisers are positional and all strings, so they must keep the order in which Fields
// declares its members; a swapped pair would still compile.
Fields FieldsOf(const GameRecord& record) {
  return {U8(FieldText(record.id)),    U8(FieldText(record.name)), U8(FieldText(record.path)),
          U8(FieldText(record.path2)), U8(FieldText(record.type)), U8(FieldText(record.startFile)),
          U8(FieldText(record.file)),  U8(FieldText(record.link))};
}

Fields FieldsOf(const StoredGame& game) {
  return {U8(game.Id()),   U8(game.Name()),      U8(game.Path()), U8(game.Path2()),
          U8(game.Type()), U8(game.StartFile()), U8(game.File()), U8(game.Link())};
}

std::vector<Fields> FieldsOf(const GameCatalog& games) {
  std::vector<Fields> all;
  for (const auto& [key, game] : games) all.push_back(FieldsOf(game));
  return all;
}

// Drops every character but ASCII letters and digits and raises a lower-case letter that starts a
// word: "cut at-7b" gives "CutAt7b". Different texts can give the same name ("a-b" and "a b" both
// give "AB"), and a text without letters or digits gives an empty one.
std::string CaseName(std::string_view text) {
  std::string name;
  bool upper = true;
  for (char c : text) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      upper = true;
      continue;
    }
    name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fields.
void PrintTo(const Fields& f, std::ostream* out) {
  *out << "{id=" << f.id << " name=" << f.name << " path=" << f.path << " path2=" << f.path2
       << " type=" << f.type << " startFile=" << f.startFile << " file=" << f.file
       << " link=" << f.link << "}";
}

void ExpectWalkResult(const ReadResult& result, std::optional<std::size_t> cutAt, std::size_t size,
                      std::size_t games) {
  // Tests for presence, not value, so a cut at offset 0 still counts as a cut.
  if (cutAt) {
    EXPECT_EQ(result.failure, ReadFailure::kTruncated);
    EXPECT_EQ(result.offset, *cutAt);
    EXPECT_EQ(result.fileSize, size);
  } else {
    EXPECT_TRUE(result.ok()) << DescribeReadFailure(result);
  }
  // Checked for cut files too: the entries before the cut must still be counted.
  EXPECT_EQ(result.games, games);
}

}  // namespace tsb::test
