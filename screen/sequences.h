// The escape sequences that the renderer sends to the terminal, each spelled once here, and the
// cursor motions that it builds from numbers. All are ECMA-48 / VT100 forms that every ANSI
// terminal knows, in the spellings that every terminal reads alike: no parameter is left empty
// in front of another one, since some terminals drop an empty parameter and take the next one
// in its place.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace hof::sequence {

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// DECSCUSR 0: the cursor's own shape on a terminal whose description sets a shape (Ss) but
// tells no way back (no Se).
inline constexpr std::string_view kTerminalCursor = "\x1b[0 q";
// The DECSCUSR number of the cursor shape while a command runs, a blinking underline as on a
// DOS console: the parameter of the terminal's own "set the cursor's shape" (Ss).
inline constexpr int kUnderlineShape = 3;
inline constexpr std::string_view kDefaultColours = "\x1b[m";  // SGR 0
inline constexpr std::string_view kAsciiSet = "\x1b(B";        // G0 is ASCII
inline constexpr std::string_view kGraphicsSet = "\x1b(0";     // G0 is DEC special graphics
inline constexpr std::string_view kShiftIn = "\x0f";           // SI: G0 in use (after an SO)
inline constexpr std::string_view kAutoWrapOff = "\x1b[?7l";   // DECAWM off
inline constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
inline constexpr std::string_view kEraseLineTail = "\x1b[K";  // EL 0: cursor to end of row
inline constexpr std::string_view kEraseLine = "\x1b[2K";     // EL 2: the whole row
inline constexpr std::string_view kEraseBelow = "\x1b[J";     // ED 0: cursor to end of screen
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: the whole screen
// DECSTBM without numbers: the scroll region is the whole window again.
inline constexpr std::string_view kWholeWindowRegion = "\x1b[r";
// DECSC and DECRC: the cursor (with the colours and sets in force) saved and put back.
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

// The cursor's place (CUP): "ESC [ row ; column H" with both numbers, "ESC [ 1 ; 22 H" on row
// 1 too; in column 1 the column is left out, "ESC [ 7 H", and a row of 1 with it, "ESC [ H".
std::string cursor_position(int row, int column);
// The relative moves and the moves to a column or a row; a count of 1 is left out, as its
// default ("ESC [ A").
std::string cursor_up(int rows);           // CUU
std::string cursor_down(int rows);         // CUD
std::string cursor_forward(int columns);   // CUF
std::string cursor_back(int columns);      // CUB
std::string cursor_to_column(int column);  // CHA
std::string cursor_to_row(int row);        // VPA
std::string erase_characters(int count);   // ECH: the cells from the cursor on, in place
// The scroll region (DECSTBM): "ESC [ top ; bottom r", with both numbers.
std::string scroll_region(int top, int bottom);

// The sequences joined at compile time, for a constant that a signal handler can write.
template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::size_t kSize = (Parts.size() + ... + 0);
  static constexpr std::array<char, kSize> kBytes = [] {
    std::array<char, kSize> bytes{};
    std::size_t at = 0;
    for (std::string_view part : {Parts...}) {
      for (char c : part) bytes[at++] = c;
    }
    return bytes;
  }();
  static constexpr std::string_view kText{kBytes.data(), kSize};
};

// The hand-back: the bytes that leave the terminal in its own state, whatever a frame, half a
// frame or a command left it in: its own colours; on a terminal that takes set designations, the
// ASCII set in G0 and G0 in use (SI, after an SO that put G1 in its place); on one that takes a
// scroll region, the whole window as the region again (a frame cut short may have set a band),
// with the cursor kept where the last screen left it; auto-wrap on; the cursor in its own shape
// (the bytes given, from the terminal's description; none for a terminal whose cursor's shape
// the run never touches) and shown.
std::string handback(bool knows_g0_sets, bool knows_scroll_regions,
                     std::string_view own_cursor_shape);

// The hand-back for a terminal of which nothing is known yet: every part but the cursor's shape
// and the scroll region, which nothing has changed before the terminal's description is read. A
// constant, so that a stop or crash handler can write(2) it before then.
inline constexpr std::string_view kHandback =
    Joined<kDefaultColours, kAsciiSet, kShiftIn, kAutoWrapOn, kShowCursor>::kText;

}  // namespace hof::sequence
