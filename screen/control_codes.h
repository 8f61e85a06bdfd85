// The control codes that more than one part of the program acts on: the screen texts, the
// console driver, the line files, the renderer and the keyboard each spell them from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace hof {

inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCancel = 24;  // CAN: abandons an escape sequence
inline constexpr std::uint8_t kCtrlZ = 26;   // the end of a text file's data; SUB to a terminal
inline constexpr std::uint8_t kEsc = 27;     // begins every escape sequence

// CR LF: the line end of a text file, of the fault report, and of screen texts and the
// interpreter's messages sent to standard output.
inline constexpr std::string_view kLineEnd = "\r\n";

// ESC and "[": the control sequence introducer.
inline constexpr std::string_view kCsi = "\x1b[";

// The printable ASCII characters, space to tilde: every other code is a control code or DEL, or
// lies above ASCII.
inline constexpr bool is_printable_ascii(std::uint8_t code) { return code >= 32 && code < 127; }

// A tab moves to the next tab stop; the stops stand at the columns 8k + 1.
inline constexpr int kTabWidth = 8;

}  // namespace hof
