#include "pc/dosfs/directory_searches.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pc {
namespace {

DosPath PathOf(int n) {
  return {*ParseDosName("D" + std::to_string(n / 1000)), *ParseDosName("E" + std::to_string(n))};
}

TEST(DirectorySearches, IdsNeitherRunOutNorComeToNameAnotherDirectory) {
  DirectorySearches searches;
  const uint32_t first = searches.IdOf(2, PathOf(0));
  // More directories than a 16-bit id can tell apart, as a search of a big disk meets them.
  std::set<uint32_t> ids = {first};
  for (int n = 1; n <= 70000; ++n) ids.insert(searches.IdOf(2, PathOf(n)));
  EXPECT_EQ(ids.size(), 70001u);
  EXPECT_EQ(searches.IdOf(2, PathOf(0)), first);
  EXPECT_NE(searches.IdOf(3, PathOf(0)), first);  // the same path on another drive
  ASSERT_NE(searches.Find(first), nullptr);
  EXPECT_EQ(searches.Find(first)->path, PathOf(0));
  EXPECT_EQ(searches.Find(*ids.rbegin())->path, PathOf(70000));
  EXPECT_EQ(searches.Find(0), nullptr);
  EXPECT_EQ(searches.Find(70003), nullptr);  // 70,002 ids given so far
}

}  // namespace
}  // namespace pc
