/*
 * Checks the layout of generated identifiers and that 100 of them differ.
 */
#include "util/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(Uuid, TextHasVersion4Rfc4122Shape) {
  for (int n = 0; n < 200; ++n) {
    const std::string id = oru::util::createUuidString();
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t i = 0; i < id.size(); ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23)
        ASSERT_EQ(id[i], '-') << id;
      else
        ASSERT_TRUE(isLowerHex(id[i])) << id;
    }
    // Index 14 is the version digit.
    EXPECT_EQ(id[14], '4') << id;
    // Index 19 carries the variant: its top two bits are 10, which leaves only 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
}

TEST(Uuid, CallsGiveDifferentIdentifiers) {
  std::set<std::string> seen;
  for (int n = 0; n < 100; ++n) seen.insert(oru::util::createUuidString());
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
