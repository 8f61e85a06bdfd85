#include "host/fake/display.h"

namespace hof {

std::optional<DisplaySize> FakeDisplay::size() { return size_value; }

void FakeDisplay::present(const CellScreen& screen) {
  last_screen = screen;
  ++present_count;
}

void FakeDisplay::invalidate() { ++invalidate_count; }

void FakeDisplay::bell() { ++bell_count; }

}  // namespace hof
