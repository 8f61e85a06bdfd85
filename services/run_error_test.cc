#include "services/run_error.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/callers_place.h"

namespace hof {
namespace {

struct FaultTextCase {
  int number;
  std::string text;
};

// Every fault number that the run can meet has its fixed text, written out here as the operator
// reads it; the numbers around them, and those beyond the table, are unprintable.
TEST(RunErrorTest, FaultTexts) {
  const FaultTextCase cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {-1, "Unprintable error"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {4, "Unprintable error"},
      {8, "Unprintable error"},
      {10, "Unprintable error"},
      {12, "Unprintable error"},
      {15, "Unprintable error"},
      {24, "Unprintable error"},
      {26, "Unprintable error"},
      {51, "Unprintable error"},
      {56, "Unprintable error"},
      {58, "Unprintable error"},
      {60, "Unprintable error"},
      {63, "Unprintable error"},
      {65, "Unprintable error"},
      {66, "Unprintable error"},
      {69, "Unprintable error"},
      {73, "Unprintable error"},
      {74, "Unprintable error"},
      {77, "Unprintable error"},
      {255, "Unprintable error"},
      {256, "Unprintable error"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE("fault " + std::to_string(number));
    EXPECT_EQ(fault_text(number), text);
    const RunError error = RunError::fault(number, Place{0x1234, 0x5678});
    EXPECT_EQ(error.number(), number);
    EXPECT_EQ(error.text(), text);
    EXPECT_EQ(error.place(), (Place{0x1234, 0x5678}));
  }
}

// A place shows as four upper-case hex digits, a colon and four more, leading zeros kept.
TEST(RunErrorTest, PlaceShowsAsTwoGroupsOfFourHexDigits) {
  EXPECT_EQ(format_place(Place{0x00AB, 0xF00D}), "00AB:F00D");
  EXPECT_EQ(format_place(Place{0xEC4E, 0x1796}), "EC4E:1796");
  EXPECT_EQ(format_place(Place{0, 0}), "0000:0000");
  EXPECT_EQ(format_place(Place{0xFFFF, 0x000A}), "FFFF:000A");
}

// A raised fault carries the place of the site it was raised at.
TEST(RunErrorTest, RaisedFaultCarriesItsPlace) {
  EXPECT_TRUE(
      raises_at_callers_place(kDiskFull, [](Place place) { raise_fault(kDiskFull, place); }));
}

}  // namespace
}  // namespace hof
