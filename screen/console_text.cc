#include "screen/console_text.h"

namespace hof {

std::string ConsoleText::text_of(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const ConsoleAction action = parser_.step(static_cast<std::uint8_t>(byte));
    switch (action.kind) {
      case ConsoleActionKind::print:
      case ConsoleActionKind::execute:
        // The driver acts on BEL, BS, TAB, LF and CR, and shows every other control code as
        // its glyph: both kinds stand in the text as the byte itself.
        text += static_cast<char>(action.byte);
        break;
      case ConsoleActionKind::none:
      case ConsoleActionKind::escape_sequence:
      case ConsoleActionKind::control_sequence:
        break;
    }
  }
  return text;
}

}  // namespace hof
