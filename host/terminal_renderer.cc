/*
 * Each call to frame compares the given screen with the copy kept from the last one and collects
 * the escape sequences and glyphs for the difference in one string. Changed cells pass through
 * move_to, set_attribute and put_glyph in turn, and the first two add nothing when the terminal
 * already has that position or colour. This saving rests on shown_, row_, column_ and attribute_
 * matching the real terminal, so the returned strings must reach it whole and in order. After any
 * other output, forget must come before the next frame.
 */
#include "host/terminal_renderer.h"

#include <algorithm>
#include <cstddef>

#include "host/control_codes.h"

namespace hof {
namespace {

// Unicode code points of the code page 437 glyphs, also for the control codes 1..31 and 127
// (the display shows a glyph for every code); 0 shows as a blank.
constexpr char32_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The renderer's own sequences, each spelled once.
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";  // DECSCUSR 3
constexpr std::string_view kDefaultCursor = "\x1b[0 q";    // DECSCUSR 0: the terminal's own shape
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kHomeCursor = "\x1b[H";
constexpr std::string_view kEraseDisplay = "\x1b[2J";

void append_number(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

std::string glyph_utf8(std::uint8_t code) {
  // A code of 0..255 cannot fall outside the 256 entries.
  const char32_t point = kGlyphs[code];
  std::string text;
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    // Two bytes: code 0x82 is U+00E9 and becomes C3 A9.
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    // Three bytes: code 0xB3 is U+2502 and becomes E2 94 82. The table holds nothing above U+FFFF,
    // so no four-byte form is needed.
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

std::string TerminalRenderer::frame(const CellScreen& screen) {
  std::string out;
  // Cells are compared by index, and with another column count the same index is another place, so
  // a new size needs a full redraw too.
  const bool full = !known_ || shown_.rows != screen.rows || shown_.columns != screen.columns;
  // Whether the terminal shows its cursor: 1 shown, 0 hidden, -1 not known.
  int cursor_shown = known_ ? (shown_.cursor_visible ? 1 : 0) : -1;

  // When only the cursor changed, this block is skipped and the cursor does not flicker.
  if (full || shown_.cells != screen.cells) {
    if (cursor_shown != 0) out += kHideCursor;
    cursor_shown = 0;
    if (full) {
      // A clean start in default colours, so that blank cells need no drawing.
      out += kResetAttributes;
      // The colours are reset before the erase because many terminals fill erased cells with the
      // current background.
      out += kHomeCursor;
      out += kEraseDisplay;
      attribute_ = 7;
      row_ = 1;
      column_ = 1;
      // The blank model stands for the erased terminal, so draw_cells sends only the cells that
      // differ from it.
      shown_ = CellScreen(screen.rows, screen.columns);
    }
    draw_cells(screen, out);
    if (attribute_ != 7) set_attribute(7, out);  // leave the terminal in its own colours
  }

  // The inner max keeps the upper bound at 1 or more for an empty screen, since std::clamp is
  // undefined when its bounds cross.
  const int row = std::clamp(screen.cursor_row, 1, std::max(screen.rows, 1));
  const int column = std::clamp(screen.cursor_column, 1, std::max(screen.columns, 1));
  move_to(row, column, out);
  if (!known_ || shown_.cursor_shape != screen.cursor_shape) {
    out += screen.cursor_shape == CursorShape::underline ? kUnderlineCursor : kDefaultCursor;
  }
  // An unknown state never gets here: it forces a full redraw, which hides the cursor first.
  if (screen.cursor_visible && cursor_shown != 1) {
    out += kShowCursor;
  } else if (!screen.cursor_visible && cursor_shown != 0) {
    out += kHideCursor;
  }

  // Stored only now, because the comparisons above need the previous screen.
  shown_ = screen;
  known_ = true;
  return out;
}

void TerminalRenderer::draw_cells(const CellScreen& screen, std::string& out) {
  // Zero or negative columns make the count 0, so the divisions by the column count below are
  // never reached.
  const std::size_t count =
      std::min(screen.cells.size(), static_cast<std::size_t>(screen.rows) *
                                        static_cast<std::size_t>(std::max(screen.columns, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    const Cell& cell = screen.cells[i];
    if (i < shown_.cells.size() && shown_.cells[i] == cell) continue;
    // With 40 columns, index 219 is row 6, column 20.
    const int row = static_cast<int>(i / static_cast<std::size_t>(screen.columns)) + 1;
    const int column = static_cast<int>(i % static_cast<std::size_t>(screen.columns)) + 1;
    move_to(row, column, out);
    set_attribute(cell.attribute, out);
    // Exactly one glyph one column wide goes out per cell; the column count kept below relies on
    // it.
    put_glyph(cell.code, out);
    // After the last column the terminal may hold a pending wrap: place the next cell anew.
    if (++column_ > screen.columns) row_ = 0;
  }
}

void TerminalRenderer::move_to(int row, int column, std::string& out) {
  // Rows start at 1, so a row_ of 0 never matches and forces a real move. Neighbouring changed
  // cells match and need none.
  if (row == row_ && column == column_) return;
  if (row == 1 && column == 1) {
    out += kHomeCursor;
  } else {
    out += kCsi;
    append_number(out, row);
    out += ';';
    append_number(out, column);
    out += 'H';
  }
  row_ = row;
  column_ = column;
}

// Attribute 7 is the terminal's own colours; any other is an explicit foreground (bright as
// 90..97) and background (bright, the blink bit, as 100..107).
void TerminalRenderer::set_attribute(std::uint8_t attribute, std::string& out) {
  if (attribute == attribute_) return;
  if (attribute == 7) {
    out += kResetAttributes;
  } else {
    // For 0x1E the low three bits are 6, ANSI colour 3, and bit 3 makes it bright: 93. The
    // background bits are 1, ANSI colour 4: 44.
    const int foreground = ansi_colour(attribute & 7) + ((attribute & 0x08) ? 90 : 30);
    const int background = ansi_colour((attribute >> 4) & 7) + ((attribute & 0x80) ? 100 : 40);
    out += kCsi;
    // The leading 0 clears what was set before, so the result does not depend on the previous
    // colour.
    out += "0;";
    append_number(out, foreground);
    out += ';';
    append_number(out, background);
    out += 'm';
  }
  attribute_ = attribute;
}

void TerminalRenderer::put_glyph(std::uint8_t code, std::string& out) {
  if (utf8_) {
    out += glyph_utf8(code);
  } else if (code >= 32 && code < 127) {
    out += static_cast<char>(code);
  } else {
    out += code == 0 ? ' ' : '?';
  }
}

}  // namespace hof
