/*
 * Counts the calls and keeps the last screen; an invalidate marks only the next present, which
 * clears the flag whether or not frames are recorded.
 */
#include "host/fake/display.h"

namespace hof {

std::optional<DisplaySize> FakeDisplay::size() { return size_value; }

void FakeDisplay::present(const CellScreen& screen) {
  last_screen = screen;
  ++present_count;
  if (record_frames) frames.push_back(Frame{screen, forget_pending_});
  forget_pending_ = false;
}

void FakeDisplay::invalidate() {
  ++invalidate_count;
  forget_pending_ = true;
}

void FakeDisplay::bell() { ++bell_count; }

}  // namespace hof
