// Replays the screens that `frame_bytes_bench --screens FILE` wrote through ncurses and prints
// the bytes that ncurses sends for each frame, for a comparison with the renderer. Not part of
// the build: bench/compare-with-ncurses compiles it when ncurses is installed.
//
//   ncurses_replay SCREENS [TERM] [--redraw-on-forget]
//
// With --redraw-on-forget, ncurses repaints the whole screen where the display was told to
// forget what the terminal shows (after each command), as the renderer does.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/cp437_glyphs.h"

namespace {

// The colour pair of an attribute: pair 0 is the terminal's own colours.
short pair_of(std::uint8_t attribute) {
  if (attribute == hof::kDefaultAttribute) return 0;
  const short pair = static_cast<short>(attribute + 1);
  const int foreground = hof::ansi_colour(attribute & 7) + ((attribute & 0x08) ? 8 : 0);
  const int background = hof::ansi_colour((attribute >> 4) & 7) + ((attribute & 0x80) ? 8 : 0);
  init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
  return pair;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ncurses_replay SCREENS [TERM] [--redraw-on-forget]\n");
    return 2;
  }
  std::string term = "xterm-256color";
  bool redraw_on_forget = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--redraw-on-forget") == 0) {
      redraw_on_forget = true;
    } else {
      term = argv[i];
    }
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  std::ifstream in(argv[1], std::ios::binary);
  FILE* out = std::tmpfile();
  FILE* keys = std::fopen("/dev/null", "r");
  if (!in || out == nullptr || keys == nullptr) return 1;
  SCREEN* screen = newterm(term.c_str(), out, keys);
  if (screen == nullptr) return 1;
  set_term(screen);
  start_color();
  use_default_colors();

  std::vector<long> frames;
  long sent = 0;
  bool forget = false;
  std::string word;
  while (in >> word) {
    if (word == "forget") {
      forget = true;
      continue;
    }
    int rows = 0, columns = 0, cursor_row = 0, cursor_column = 0, visible = 0, underline = 0;
    in >> rows >> columns >> cursor_row >> cursor_column >> visible >> underline;
    in.get();
    std::vector<unsigned char> cells(static_cast<std::size_t>(rows * columns * 2));
    in.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
    for (int row = 0; row < rows && row < LINES; ++row) {
      for (int column = 0; column < columns && column < COLS; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * columns + column) * 2;
        const wchar_t glyph[2] = {static_cast<wchar_t>(hof::cp437_unicode(cells[at])), 0};
        cchar_t cell;
        setcchar(&cell, glyph, 0, pair_of(cells[at + 1]), nullptr);
        // The last cell through insertion, so that ncurses needs no scroll for it.
        if (row == LINES - 1 && column == COLS - 1) {
          mvins_wch(row, column, &cell);
        } else {
          mvadd_wch(row, column, &cell);
        }
      }
    }
    move(cursor_row - 1, (cursor_column > columns ? columns : cursor_column) - 1);
    curs_set(visible ? 1 : 0);
    if (forget && redraw_on_forget) clearok(curscr, TRUE);
    forget = false;
    refresh();
    std::fflush(out);
    const long now = std::ftell(out);
    frames.push_back(now - sent);
    sent = now;
  }
  endwin();
  for (std::size_t frame = 0; frame < frames.size(); ++frame) {
    std::printf("%5zu %10ld\n", frame + 1, frames[frame]);
  }
  std::printf("total %10ld\n", sent);
  return 0;
}
