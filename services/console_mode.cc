#include "services/console_mode.h"

#include <algorithm>

namespace hof {
namespace {

// A display needs a text window of at least one row above its last row.
constexpr int kMinDisplayRows = 2;

}  // namespace

DisplaySize usable_display_size(Display& display) {
  DisplaySize size = display.size().value_or(DisplaySize{});
  if (size.rows < 1 || size.columns < 1) size = DisplaySize{};
  return {std::clamp(size.rows, kMinDisplayRows, kMaxDisplayExtent),
          std::clamp(size.columns, 1, kMaxDisplayExtent)};
}

}  // namespace hof
