// The kind table: a request's kind text and a settled kind text to a kind.
#include "catalog/diskless_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tsb {
namespace {

TEST(DisklessKindTest, ParameterTextIgnoresAsciiCaseSettledTextDoesNot) {
  struct Case {
    const char* text;
    std::optional<DisklessKind> parsed;   // as a request's parameter
    std::optional<DisklessKind> settled;  // as the store's settled kind
  };
  const Case cases[] = {
      {"nds", DisklessKind::kNds, DisklessKind::kNds},
      {"icafe8", DisklessKind::kIcafe8, DisklessKind::kIcafe8},
      {"ICAFE8", DisklessKind::kIcafe8, std::nullopt},
      {"Cloud", DisklessKind::kCloud, std::nullopt},
      {"eyoo", DisklessKind::kEyoo, DisklessKind::kEyoo},
      {"wZ", DisklessKind::kWz, std::nullopt},
      {"icafe", std::nullopt, std::nullopt},
      {"icafe88", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseKind(c.text), c.parsed);
    // A copy of the text, not the table's own pointer.
    const std::string copy(c.text);
    EXPECT_EQ(KindOfText(copy.c_str()), c.settled);
  }
  EXPECT_EQ(KindOfText(nullptr), std::nullopt);
}

TEST(DisklessKindTest, EveryRowIsFoundByItsOwnText) {
  ASSERT_EQ(AllKinds().size(), kDisklessKindCount);
  for (const KindTraits& row : AllKinds()) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(&TraitsOf(row.kind), &row);
    EXPECT_EQ(KindOfText(row.text), row.kind);
    EXPECT_EQ(ParseKind(row.text), row.kind);
  }
}

}  // namespace
}  // namespace tsb
