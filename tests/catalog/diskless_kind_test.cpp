// The kind table: a request's kind text and a settled kind text to a kind.
#include "catalog/diskless_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tsb {
namespace {

TEST(DisklessKindTest, ParameterTextIgnoresAsciiCase) {
  struct Case {
    const char* text;
    std::optional<DisklessKind> parsed;
  };
  const Case cases[] = {
      {"nds", DisklessKind::kNds},
      {"icafe8", DisklessKind::kIcafe8},
      {"ICAFE8", DisklessKind::kIcafe8},
      {"Cloud", DisklessKind::kCloud},
      {"eyoo", DisklessKind::kEyoo},
      {"wZ", DisklessKind::kWz},
      {"icafe", std::nullopt},
      {"icafe88", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseKind(c.text), c.parsed);
  }
}

TEST(DisklessKindTest, EveryRowIsFoundByItsOwnText) {
  ASSERT_EQ(AllKinds().size(), kDisklessKindCount);
  for (const KindTraits& row : AllKinds()) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(&TraitsOf(row.kind), &row);
    EXPECT_EQ(ParseKind(row.text), row.kind);
  }
}

}  // namespace
}  // namespace tsb
