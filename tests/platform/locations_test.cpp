/*
 * Checks that the numbers in the location table are positive and unique, and pins those of the
 * drop file readers.
 */
#include "platform/locations.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

namespace platform {
namespace {

TEST(Locations, EveryNumberNamesOneStatement) {
  std::map<int16_t, std::string_view> seen;
  for (const location::Entry& entry : location::kAll) {
    EXPECT_GT(entry.number, 0) << entry.name;
    // emplace leaves the map unchanged when the number is already there and returns the earlier
    // entry, so the message can name both statements.
    const auto [earlier, fresh] = seen.emplace(entry.number, entry.name);
    EXPECT_TRUE(fresh) << entry.number << " is both " << earlier->second << " and " << entry.name;
  }
}

// The readers' numbers are the ones the BBS set-up documents for each drop file.
TEST(Locations, ReadersKeepTheirDocumentedNumbers) {
  EXPECT_EQ(location::kCallinfoBbsReader, 20);
  EXPECT_EQ(location::kDoorSysReader, 30);
  EXPECT_EQ(location::kDorinfoDefReader, 40);
  EXPECT_EQ(location::kGtuserBbsReader, 45);
  EXPECT_EQ(location::kPcboardSysReader, 50);
  EXPECT_EQ(location::kTribbsSysReader, 73);
  EXPECT_EQ(location::kUserinfoDatReader, 75);
  EXPECT_EQ(location::kSfdoorsDatReader, 120);
}

}  // namespace
}  // namespace platform
