// Fuzz target: the console driver on arbitrary bytes. The first three bytes choose the screen
// size (small most of the time, up to 255 x 255) and the seed of the split points; the rest is
// fed once in one piece and once in pieces of 0 to 31 bytes. After every piece the cursor is
// on the screen and the screen keeps its size; both feeds leave the same screen, colour and
// bell.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "screen/cell_screen.h"
#include "screen/console_driver.h"

namespace {

[[noreturn]] void defect(const char* what) {
  std::fprintf(stderr, "console_driver_fuzz: %s\n", what);
  std::abort();
}

void check_screen(const hof::CellScreen& screen, int rows, int columns) {
  if (screen.rows != rows || screen.columns != columns) defect("the screen changed its size");
  if (screen.cells.size() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)) {
    defect("the cells changed their count");
  }
  if (screen.cursor_row < 1 || screen.cursor_row > rows) defect("cursor row off the screen");
  if (screen.cursor_column < 1 || screen.cursor_column > columns) {
    defect("cursor column off the screen");
  }
}

// One in eight inputs gets any size up to 255; the others a size of everyday screens or less.
int dimension(std::uint8_t choice, std::uint8_t value, int everyday) {
  return 1 + value % ((choice & 7) == 7 ? 255 : everyday);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int rows = dimension(data[0], data[1], 25);
  const int columns = dimension(static_cast<std::uint8_t>(data[0] >> 3), data[2], 80);
  std::uint32_t seed = data[0] * 0x01000193u ^ data[1] ^ (std::uint32_t{data[2]} << 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  hof::CellScreen whole(rows, columns);
  hof::ConsoleDriver whole_driver;
  whole_driver.feed(whole, bytes);
  check_screen(whole, rows, columns);
  const bool whole_bell = whole_driver.take_bell();

  hof::CellScreen pieces(rows, columns);
  hof::ConsoleDriver pieces_driver;
  bool pieces_bell = false;
  std::string_view rest = bytes;
  do {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t length = std::min<std::size_t>((seed >> 24) % 32, rest.size());
    pieces_driver.feed(pieces, rest.substr(0, length));
    rest.remove_prefix(length);
    check_screen(pieces, rows, columns);
    pieces_bell = pieces_driver.take_bell() || pieces_bell;
  } while (!rest.empty());

  if (pieces.cells != whole.cells) defect("pieces and one piece give different cells");
  if (pieces.cursor_row != whole.cursor_row || pieces.cursor_column != whole.cursor_column) {
    defect("pieces and one piece leave the cursor in different places");
  }
  // The colours in force, read off a glyph written after CAN (which abandons any sequence still
  // open) and CR, onto a screen of its own.
  const auto attribute_in_force = [](hof::ConsoleDriver& driver) {
    hof::CellScreen probe(1, 80);
    driver.feed(probe, "\x18\rX");
    return probe.at(1, 1).attribute;
  };
  if (attribute_in_force(pieces_driver) != attribute_in_force(whole_driver)) {
    defect("pieces and one piece leave different colours");
  }
  if (pieces_bell != whole_bell) defect("pieces and one piece ring differently");
  return 0;
}
