#include "services/run_error.h"

#include <gtest/gtest.h>

#include <string>

namespace hof {
namespace {

CallSite first_site() { return CallSite::current(); }
CallSite second_site() { return CallSite::current(); }

// Each fault number has its fixed text; a number the program does not know is unprintable.
TEST(RunErrorTest, FaultTexts) {
  struct Case {
    int number;
    std::string text;
  };
  const Case cases[] = {
      {kIllegalFunctionCall, "Illegal function call"},
      {kSubscriptOutOfRange, "Subscript out of range"},
      {kFileNotFound, "File not found"},
      {kPathFileAccessError, "Path/File access error"},
      {kDiskMediaError, "Disk-media error"},
      {1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(fault_text(number), text) << number;
    EXPECT_EQ(RunError::fault(number, Place{}).text(), text) << number;
  }
}

// Two call sites have two places, and one call site always the same, in the fixed form.
TEST(RunErrorTest, PlacesNameTheirCallSites) {
  EXPECT_NE(place_of(first_site()), place_of(second_site()));
  EXPECT_EQ(place_of(first_site()), place_of(first_site()));
  EXPECT_EQ(format_place(Place{0x00AB, 0xF00D}), "00AB:F00D");
}

// A raised fault carries the place of the site it was raised at.
TEST(RunErrorTest, RaisedFaultCarriesItsPlace) {
  const CallSite site = first_site();
  try {
    raise_fault(kDiskFull, site);
    FAIL() << "raise_fault returned";
  } catch (const RunError& error) {
    EXPECT_EQ(error.kind(), FaultKind::fault);
    EXPECT_EQ(error.number(), kDiskFull);
    EXPECT_EQ(error.text(), "Disk full");
    EXPECT_EQ(error.place(), place_of(site));
  }
}

}  // namespace
}  // namespace hof
