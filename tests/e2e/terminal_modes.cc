/*
 * Gives each end-to-end terminal its environment and predicts, as UTF-8, what its screen shows for
 * code page 437 bytes. The mode list is built by overriding the locale and TERM in a copy of the
 * plain environment, and it pairs each result with a codeset. That codeset later selects the
 * lookup: printable ASCII passes through, and other bytes go to a per-codeset table or to the code
 * page 437 conversion. The tables are constant and indexed by byte value, so a moved entry changes
 * the expected screen.
 */
#include "tests/e2e/terminal_modes.h"

#include "tests/e2e/cp437.h"
#include "tests/e2e/pty_session.h"

namespace hof::e2e {
namespace {

// The control codes 1..31 (nothing for those the driver acts on), sixteen to a line.
constexpr std::string_view kControlsUtf8[32] = {
    "",  "☺", "☻", "♥", "♦", "♣", "♠", "",  "",  "",  "", "♂", "♀", "",  "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "", "",  "∟", "↔", "▲", "▼",
};
// Differs from the next table at 4, 20, 21 and 22: code page 437 has no diamond among its upper
// bytes, but it does have the half block.
constexpr std::string_view kControlsCp437[32] = {
    "",  "o", "o", "?", "?", "?", "?", "",  "",  "",  "", "?", "?", "",  "?", "*",
    ">", "<", "|", "!", "?", "?", "▄", "|", "^", "v", "", "",  "└", "-", "^", "v",
};
constexpr std::string_view kControlsLatin1[32] = {
    "",  "o", "o", "?", "◆", "?", "?", "",  "",  "",  "", "?", "?", "",  "?", "*",
    ">", "<", "|", "!", "¶", "§", "-", "|", "^", "v", "", "",  "└", "-", "^", "v",
};
// Same as the ISO-8859-1 table except at 20 and 21, since ASCII has neither the paragraph nor the
// section sign.
constexpr std::string_view kControlsAscii[32] = {
    "",  "o", "o", "?", "◆", "?", "?", "",  "",  "",  "", "?", "?", "",  "?", "*",
    ">", "<", "|", "!", "?", "?", "-", "|", "^", "v", "", "",  "└", "-", "^", "v",
};

// The bytes 128..255 on an ISO-8859-1 terminal: its own characters where it has them, lines
// of the graphics set (as libvterm draws them), look-alikes otherwise.
constexpr std::string_view kUpperLatin1[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "P", "f",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "-", "¬", "½", "¼", "¡", "«", "»",
    "▒", "▒", "▒", "│", "┤", "┤", "┤", "┐", "┐", "┤", "│", "┐", "┘", "┘", "┘", "┐",
    "└", "┴", "┬", "├", "─", "┼", "├", "├", "└", "┌", "┴", "┬", "├", "─", "┼", "┴",
    "┴", "┬", "┬", "└", "└", "┌", "┌", "┼", "┼", "┘", "┌", "#", "#", "#", "#", "#",
    "a", "ß", "?", "π", "E", "o", "µ", "t", "?", "O", "?", "d", "?", "?", "e", "n",
    "=", "±", "⩾", "⩽", "?", "?", "÷", "~", "°", "·", "·", "?", "n", "²", "#", "\u00A0",
};

// The same on a plain ASCII terminal.
constexpr std::string_view kUpperAscii[128] = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A", "E", "a", "A",
    "o", "o", "o", "u", "u", "y", "O", "U", "c", "£", "Y", "P", "f", "a", "i", "o", "u", "n", "N",
    "a", "o", "?", "-", "-", "?", "?", "!", "<", ">", "▒", "▒", "▒", "│", "┤", "┤", "┤", "┐", "┐",
    "┤", "│", "┐", "┘", "┘", "┘", "┐", "└", "┴", "┬", "├", "─", "┼", "├", "├", "└", "┌", "┴", "┬",
    "├", "─", "┼", "┴", "┴", "┬", "┬", "└", "└", "┌", "┌", "┼", "┼", "┘", "┌", "#", "#", "#", "#",
    "#", "a", "B", "?", "π", "E", "o", "u", "t", "?", "O", "?", "d", "?", "?", "e", "n", "=", "±",
    "⩾", "⩽", "?", "?", "/", "~", "°", "·", "·", "?", "n", "2", "#", " ",
};

}  // namespace

// Overrides entries in place and adds none: a variable absent from the plain environment stays
// absent.
std::vector<std::string> environment_with(std::string_view locale, std::string_view term) {
  std::vector<std::string> environment = plain_environment();
  for (std::string& entry : environment) {
    if (entry.starts_with("LANG=")) entry = "LANG=" + std::string(locale);
    // LC_ALL outranks LANG, so leaving its old value would defeat the requested locale.
    if (entry.starts_with("LC_ALL=")) entry = "LC_ALL=" + std::string(locale);
    if (entry.starts_with("TERM=")) entry = "TERM=" + std::string(term);
  }
  return environment;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminalMode.
void PrintTo(const TerminalMode& mode, std::ostream* out) { *out << mode.name; }

std::vector<TerminalMode> terminal_modes() {
  // The first and third modes share a locale, so only TERM tells them apart; the first and last
  // share TERM, so only the locale does.
  return {
      {"Utf8", environment_with("C.UTF-8", "xterm-256color"), TerminalCodeset::utf8},
      {"Cp437Locale", environment_with("en_US.CP437", "xterm"), TerminalCodeset::cp437},
      {"PcAnsiTerminal", environment_with("C.UTF-8", "ansi-bbs"), TerminalCodeset::cp437},
      {"Latin1", environment_with("en_US.ISO-8859-1", "xterm"), TerminalCodeset::latin1},
      {"CLocale", environment_with("C", "xterm-256color"), TerminalCodeset::ascii},
  };
}

std::string shown_text(std::string_view text, TerminalCodeset codeset) {
  std::string shown;
  for (char c : text) {
    // Where char is signed, byte 130 would be negative and fail both the range tests and the
    // indexing.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
      continue;
    }
    switch (codeset) {
      case TerminalCodeset::utf8:
        shown += byte < 32     ? std::string(kControlsUtf8[byte])
                 : byte == 127 ? std::string("⌂")
                               : cp437_to_utf8(std::string_view(&c, 1));
        break;
      case TerminalCodeset::cp437:
        shown += byte < 32     ? std::string(kControlsCp437[byte])
                 : byte == 127 ? std::string("^")
                               : cp437_to_utf8(std::string_view(&c, 1));
        break;
      case TerminalCodeset::latin1:
        // 127 must be tested before the subtraction, which would otherwise give index -1. Byte 130
        // gives index 2: "é" here, "e" in the ASCII table.
        shown += byte < 32 ? kControlsLatin1[byte] : byte == 127 ? "^" : kUpperLatin1[byte - 128];
        break;
      case TerminalCodeset::ascii:
        shown += byte < 32 ? kControlsAscii[byte] : byte == 127 ? "^" : kUpperAscii[byte - 128];
        break;
    }
  }
  return shown;
}

}  // namespace hof::e2e
