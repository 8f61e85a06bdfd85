// The terminal's pen: the foreground and background colours that the next glyph or erase takes,
// and the shortest SGR that changes it. Attribute 7 is the terminal's own colours; any other
// DOS attribute is an explicit foreground and background, bright ones as SGR 90..97 and
// 100..107 (the blink bit is a bright background, as on a DOS display in its usual mode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hof {

inline constexpr std::int8_t kDefaultColour = -1;  // the terminal's own colour

struct Pen {
  std::int8_t foreground = kDefaultColour;  // ANSI colour 0..15 (8..15 bright), or default
  std::int8_t background = kDefaultColour;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The pen that shows a cell of the attribute.
Pen pen_of_attribute(std::uint8_t attribute);

// The shortest SGR sequence that turns the pen `from` into `to`; empty when they agree. With
// `from` not known, the sequence sets both colours.
std::string pen_change(const std::optional<Pen>& from, const Pen& to);

}  // namespace hof
