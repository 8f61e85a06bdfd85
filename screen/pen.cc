#include "screen/pen.h"

#include "screen/cell_screen.h"
#include "screen/control_codes.h"
#include "screen/sequences.h"

namespace hof {
namespace {

constexpr int kBright = 8;

// The SGR parameter of a colour: 30..37, 90..97 or 39 (default) for the foreground, ten more
// for the background.
int sgr_parameter(std::int8_t colour, bool background) {
  const int offset = background ? 10 : 0;
  if (colour == kDefaultColour) return 39 + offset;
  if (colour >= kBright) return 90 + (colour - kBright) + offset;
  return 30 + colour + offset;
}

std::string sgr(const std::string& parameters) { return std::string(kCsi) + parameters + 'm'; }

}  // namespace

Pen pen_of_attribute(std::uint8_t attribute) {
  if (attribute == kDefaultAttribute) return Pen{};
  const int foreground = ansi_colour(attribute & 7) + ((attribute & 0x08) ? kBright : 0);
  const int background = ansi_colour((attribute >> 4) & 7) + ((attribute & 0x80) ? kBright : 0);
  return Pen{static_cast<std::int8_t>(foreground), static_cast<std::int8_t>(background)};
}

std::string pen_change(const std::optional<Pen>& from, const Pen& to) {
  if (from == to) return "";
  if (to == Pen{}) return std::string(sequence::kDefaultColours);
  const std::string foreground = std::to_string(sgr_parameter(to.foreground, false));
  const std::string background = std::to_string(sgr_parameter(to.background, true));

  // From the default colours: set what is not default.
  std::string from_reset = "0";
  if (to.foreground != kDefaultColour) from_reset += ";" + foreground;
  if (to.background != kDefaultColour) from_reset += ";" + background;
  std::string best = sgr(from_reset);

  // Or set only what differs (both, when the pen is not known).
  std::string changes;
  if (!from || from->foreground != to.foreground) changes = foreground;
  if (!from || from->background != to.background) {
    changes += (changes.empty() ? "" : ";") + background;
  }
  if (sgr(changes).size() < best.size()) best = sgr(changes);
  return best;
}

}  // namespace hof
