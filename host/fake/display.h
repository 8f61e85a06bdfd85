// An in-memory display for the tests and the benchmarks: a settable size, a record of what was
// presented, and, when asked for, every presented frame in order.
#pragma once

#include <optional>
#include <vector>

#include "host/display.h"

namespace hof {

class FakeDisplay : public Display {
 public:
  // A presented screen, and whether the display was told to forget what the terminal shows
  // since the present before it (where a renderer that replays the frames draws every cell).
  struct Frame {
    CellScreen screen;
    bool forget_before = false;
  };

  std::optional<DisplaySize> size() override;
  void present(const CellScreen& screen) override;
  void invalidate() override;
  void bell() override;

  // What size() answers; nullopt plays a display that cannot tell.
  std::optional<DisplaySize> size_value = DisplaySize{25, 80};
  // The frame recorder: while set, every present adds its frame to `frames`.
  bool record_frames = false;

  CellScreen last_screen;  // the screen of the last present
  std::vector<Frame> frames;
  int present_count = 0;
  int invalidate_count = 0;
  int bell_count = 0;

 private:
  bool forget_pending_ = false;
};

}  // namespace hof
