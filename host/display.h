// The display seam: tells the size of the terminal and mirrors the cell model onto it.
#pragma once

#include <memory>
#include <optional>

#include "screen/cell_screen.h"

namespace hof {

class Display {
 public:
  virtual ~Display() = default;

  // The terminal's size now, at most kMaxDisplayExtent each way; nullopt when it cannot tell.
  virtual std::optional<DisplaySize> size() = 0;

  // Makes the terminal show the model: the cells that changed since the last call, then the
  // cursor at its place, in its shape, shown or hidden. With no terminal it does nothing.
  virtual void present(const CellScreen& screen) = 0;

  // Forgets what the terminal is known to show, so that the next present draws every cell
  // (after a command has written to the terminal, say).
  virtual void invalidate() = 0;

  // Sounds the terminal's bell. With no terminal it does nothing.
  virtual void bell() = 0;
};

// The controlling terminal (/dev/tty), drawn with only the changed cells, one write per frame.
std::unique_ptr<Display> make_posix_display();

}  // namespace hof
