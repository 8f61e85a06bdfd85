#include "repair/call_sites.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/files.h"

namespace hof {
namespace {

// The check that the table passes catches a shared address and a shared step.
static_assert(!sites_are_distinct(std::array{CallSite{Place{1, 2}, "a"},
                                             CallSite{Place{1, 2}, "b"}}));
static_assert(!sites_are_distinct(std::array{CallSite{Place{1, 2}, "a"},
                                             CallSite{Place{1, 3}, "a"}}));
static_assert(sites_are_distinct(std::array{CallSite{Place{1, 2}, "a"},
                                            CallSite{Place{1, 3}, "b"}}));

// The manual page that the build writes lists every call site of the program, in the table's
// order, each with its address and its step, and no other address.
TEST(CallSitesTest, ManualPageListsEveryAddressWithItsStep) {
  const std::string manual = read_file(HOF_MANUAL_PAGE).value_or("");
  ASSERT_FALSE(manual.empty()) << HOF_MANUAL_PAGE;
  std::string listed;
  for (const CallSite& site : kCallSites) {
    listed += ".TP 12\n.B " + format_place(site.place) + "\n" + std::string(site.step) + "\n";
  }
  EXPECT_NE(manual.find(listed), std::string::npos) << "the manual page lacks:\n" << listed;
  std::size_t entries = 0;
  for (auto at = manual.find(".TP 12\n.B "); at != std::string::npos;
       at = manual.find(".TP 12\n.B ", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, kCallSites.size());
}

// Addresses that operators have seen in reports stay as they were published. (Every site takes
// the table's one first group by the form of the table itself.)
TEST(CallSitesTest, PublishedAddressesStay) {
  EXPECT_EQ(format_place(site::kShowPlainFile), "EC4E:1796");
  EXPECT_EQ(format_place(site::kShowColourFile), "EC4E:18D6");
}

}  // namespace
}  // namespace hof
