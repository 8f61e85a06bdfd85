// The escape sequences that the renderer sends to the terminal, each spelled once here, and the
// cursor motions that it builds from numbers. All are ECMA-48 / VT100 forms that every ANSI
// terminal knows.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace hof::sequence {

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kUnderlineCursor = "\x1b[3 q";  // DECSCUSR 3
inline constexpr std::string_view kTerminalCursor = "\x1b[0 q";   // DECSCUSR 0: its own shape
inline constexpr std::string_view kDefaultColours = "\x1b[m";     // SGR 0
inline constexpr std::string_view kAsciiSet = "\x1b(B";           // G0 is ASCII
inline constexpr std::string_view kGraphicsSet = "\x1b(0";        // G0 is DEC special graphics
inline constexpr std::string_view kAutoWrapOff = "\x1b[?7l";      // DECAWM off
inline constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
inline constexpr std::string_view kEraseLineTail = "\x1b[K";  // EL 0: cursor to end of row
inline constexpr std::string_view kEraseBelow = "\x1b[J";     // ED 0: cursor to end of screen
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: the whole screen

// Cursor motions; a parameter of 1 is left out, as its default. The cursor's place (CUP):
// "ESC [ H" for row 1 and column 1.
std::string cursor_position(int row, int column);
std::string cursor_up(int rows);           // CUU
std::string cursor_down(int rows);         // CUD
std::string cursor_forward(int columns);   // CUF
std::string cursor_back(int columns);      // CUB
std::string cursor_to_column(int column);  // CHA
std::string cursor_to_row(int row);        // VPA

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

// The bytes that leave any terminal in its own state, whatever a frame or a half-written frame
// left it in: its own colours, the ASCII set in G0, auto-wrap on, the cursor in its own shape
// and shown. A constant, so that a stop or crash handler can write(2) it as it stands.
inline constexpr std::string_view kHandback =
    Joined<kDefaultColours, kAsciiSet, kAutoWrapOn, kTerminalCursor, kShowCursor>::kText;

}  // namespace hof::sequence
