// Replays the screens that `frame_bytes_bench --screens FILE` (or --rest-screens) wrote through
// ncurses and prints the bytes that ncurses sends for each frame, for a comparison with the
// renderer. Not part of the build: bench/compare-with-ncurses and bench/run-benchmarks compile
// it when ncurses is installed.
//
//   ncurses_replay SCREENS [TERM] [--redraw-on-forget] [--set utf8|cp437|ascii]
//
// With --redraw-on-forget, ncurses repaints the whole screen where the display was told to
// forget what the terminal shows (after each command), as the renderer does.
//
// --set gives the terminal's character set (UTF-8 unless told): in UTF-8 each cell is its usual
// Unicode glyph; on a code page 437 terminal it is the renderer's byte for it, which ncurses
// writes as a Unicode character, counted as the one byte that the terminal would take (this
// system has no 8-bit locale for ncurses to write such bytes in); in the C locale (ascii) it is
// the renderer's ASCII look-alike, lines and corners through ncurses' alternate character set
// (the DEC special graphics set of xterm's entry). Bytes are counted as they reach the
// terminal: a line feed as the CR LF that the terminal line makes of it.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/cp437_glyphs.h"
#include "screen/glyph_table.h"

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

enum class Set { utf8, cp437, ascii };

// The bytes that reach the terminal for the output: a line feed counts twice; on a code page
// 437 terminal a UTF-8 character counts once.
long wire_bytes(const std::string& output, Set set) {
  long count = 0;
  for (const char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    if (set == Set::cp437 && (byte & 0xC0) == 0x80) continue;
    count += byte == '\n' ? 2 : 1;
  }
  return count;
}

// Puts the cell's glyph in its colour pair at the place: through insertion at the last cell of
// the screen, so that ncurses needs no scroll for it.
void put_cell(int row, int column, std::uint8_t code, short pair, Set set,
              const hof::GlyphTable& glyphs) {
  const bool last = row == LINES - 1 && column == COLS - 1;
  if (set == Set::ascii) {
    const hof::Glyph& glyph = glyphs.glyph(code);
    chtype ch = static_cast<unsigned char>(glyph.bytes.empty() ? ' ' : glyph.bytes[0]);
    if (glyph.set == hof::GlyphSet::graphics) ch |= A_ALTCHARSET;
    ch |= static_cast<chtype>(COLOR_PAIR(pair));
    if (last) {
      mvinsch(row, column, ch);
    } else {
      mvaddch(row, column, ch);
    }
    return;
  }
  char32_t unicode = hof::cp437_unicode(code);
  if (set == Set::cp437) {
    const auto byte = static_cast<unsigned char>(glyphs.glyph(code).bytes[0]);
    unicode = byte < 0x80 ? byte : hof::cp437_unicode(byte);
  }
  const wchar_t glyph[2] = {static_cast<wchar_t>(unicode), 0};
  cchar_t cell;
  setcchar(&cell, glyph, 0, pair, nullptr);
  if (last) {
    mvins_wch(row, column, &cell);
  } else {
    mvadd_wch(row, column, &cell);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ncurses_replay SCREENS [TERM] [--redraw-on-forget] [--set SET]\n");
    return 2;
  }
  std::string term = "xterm-256color";
  bool redraw_on_forget = false;
  Set set = Set::utf8;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--redraw-on-forget") == 0) {
      redraw_on_forget = true;
    } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      set = name == "cp437" ? Set::cp437 : name == "ascii" ? Set::ascii : Set::utf8;
    } else {
      term = argv[i];
    }
  }
  std::setlocale(LC_ALL, set == Set::ascii ? "C" : "C.UTF-8");
  const hof::GlyphTable glyphs(set == Set::ascii   ? hof::CharacterSet::ascii
                               : set == Set::cp437 ? hof::CharacterSet::cp437
                                                   : hof::CharacterSet::utf8);
  std::ifstream in(argv[1], std::ios::binary);
  FILE* out = std::tmpfile();
  FILE* keys = std::fopen("/dev/null", "r");
  if (!in || out == nullptr || keys == nullptr) return 1;
  SCREEN* screen = newterm(term.c_str(), out, keys);
  if (screen == nullptr) return 1;
  set_term(screen);
  start_color();
  use_default_colors();

  std::vector<long> ends;  // where each frame's bytes end in the output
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
        put_cell(row, column, cells[at], pair_of(cells[at + 1]), set, glyphs);
      }
    }
    move(cursor_row - 1, (cursor_column > columns ? columns : cursor_column) - 1);
    curs_set(visible ? 1 : 0);
    if (forget && redraw_on_forget) clearok(curscr, TRUE);
    forget = false;
    refresh();
    std::fflush(out);
    ends.push_back(std::ftell(out));
  }
  endwin();
  std::fflush(out);
  std::string output(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  if (std::fread(output.data(), 1, output.size(), out) != output.size()) return 1;
  long from = 0;
  for (std::size_t frame = 0; frame < ends.size(); ++frame) {
    const std::string part =
        output.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(ends[frame] - from));
    std::printf("%5zu %10ld\n", frame + 1, wire_bytes(part, set));
    from = ends[frame];
  }
  std::printf("total %10ld\n", wire_bytes(output, set));
  return 0;
}
