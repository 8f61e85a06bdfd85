// An in-memory display for the tests: a settable size, and a record of what was presented.
#pragma once

#include <optional>

#include "host/display.h"

namespace hof {

class FakeDisplay : public Display {
 public:
  std::optional<DisplaySize> size() override;
  void present(const CellScreen& screen) override;
  void invalidate() override;
  void bell() override;

  // What size() answers; nullopt plays a display that cannot tell.
  std::optional<DisplaySize> size_value = DisplaySize{25, 80};

  CellScreen last_screen;  // the screen of the last present
  int present_count = 0;
  int invalidate_count = 0;
  int bell_count = 0;
};

}  // namespace hof
