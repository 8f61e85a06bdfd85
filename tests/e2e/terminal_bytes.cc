#include "tests/e2e/terminal_bytes.h"

#include <cstdio>

namespace hof::e2e {
namespace {

constexpr char kEsc = 27;

// BEL, BS, TAB, LF and CR; and SI (G0 in use), where the terminal takes set designations.
bool is_allowed_control(unsigned char byte, TerminalCodeset codeset) {
  if (byte == 15) return codeset != TerminalCodeset::cp437;
  return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13;
}

// A control sequence "ESC [ params intermediates final", split into its parts.
struct ControlSequence {
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
};

// A scroll region (DECSTBM) with both numbers, or the whole window again without any.
bool is_scroll_region(const ControlSequence& sequence) {
  if (sequence.final != 'r' || !sequence.intermediates.empty()) return false;
  const std::string_view params = sequence.params;
  if (params.empty()) return true;
  const std::size_t separator = params.find(';');
  if (separator == std::string_view::npos || separator == 0 || separator + 1 == params.size()) {
    return false;
  }
  return params.find_first_not_of("0123456789;") == std::string_view::npos &&
         params.find(';', separator + 1) == std::string_view::npos;
}

bool is_allowed_csi(const ControlSequence& sequence) {
  const std::string_view params = sequence.params;
  const bool is_private = !params.empty() && (params[0] == '<' || params[0] == '=' ||
                                              params[0] == '>' || params[0] == '?');
  if (sequence.final == 'q') return !is_private && sequence.intermediates == " ";
  if (!sequence.intermediates.empty()) return false;
  if (sequence.final == 'h' || sequence.final == 'l') return params == "?25" || params == "?7";
  if (is_private) return false;
  if (sequence.final == 'J' || sequence.final == 'K') {
    return params.empty() || params == "0" || params == "1" || params == "2";
  }
  return std::string_view("HfABCDEFGdXm").find(sequence.final) != std::string_view::npos;
}

// The length of a well-formed UTF-8 sequence starting at `at` that is not a C1 control, or 0.
std::size_t utf8_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                       : lead >= 0xE0                 ? 3
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                                                      : 0;
  if (lead > 0xF4) length = 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) return 0;  // C1
  return length;
}

// A designation of G0: the ASCII set on any terminal but a code page 437 one (which knows no
// designations), the DEC special graphics set where the terminal shows lines through it.
bool is_allowed_designation(std::string_view bytes, std::size_t at, TerminalCodeset codeset) {
  if (at + 2 >= bytes.size() || bytes[at + 1] != '(') return false;
  if (bytes[at + 2] == 'B') return codeset != TerminalCodeset::cp437;
  return bytes[at + 2] == '0' &&
         (codeset == TerminalCodeset::latin1 || codeset == TerminalCodeset::ascii);
}

// The length of a glyph of the codeset above 127 starting at `at`, or 0.
std::size_t high_glyph_length(std::string_view bytes, std::size_t at, TerminalCodeset codeset) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  switch (codeset) {
    case TerminalCodeset::cp437:
      return 1;
    case TerminalCodeset::latin1:
      return byte >= 0xA0 ? 1 : 0;
    case TerminalCodeset::ascii:
      return 0;
    case TerminalCodeset::utf8:
      break;
  }
  return utf8_length(bytes, at);
}

}  // namespace

std::vector<std::string> foreign_sequences(std::string_view bytes, TerminalCodeset codeset) {
  std::vector<std::string> found;
  std::string region_left_set;  // the scroll region set last, until it is reset
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == kEsc) {
      if (at + 1 >= bytes.size()) {
        found.push_back("\\e (cut off at the end)");
        break;
      }
      const char kind = bytes[at + 1];
      if (kind == '7' || kind == '8') {
        at += 2;
        continue;
      }
      if (is_allowed_designation(bytes, at, codeset)) {
        at += 3;
        continue;
      }
      if (kind != '[') {
        // OSC, DCS and the like: show up to their end or a screenful of bytes.
        std::size_t end = at + 2;
        while (end < bytes.size() && end < at + 40 && bytes[end] != 7 && bytes[end] != kEsc) ++end;
        found.push_back(visible(bytes.substr(at, end - at)));
        at = end;
        continue;
      }
      std::size_t end = at + 2;
      ControlSequence sequence;
      const std::size_t params_start = end;
      while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
      sequence.params = bytes.substr(params_start, end - params_start);
      const std::size_t intermediates_start = end;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
      sequence.intermediates = bytes.substr(intermediates_start, end - intermediates_start);
      if (end >= bytes.size() || bytes[end] < 0x40 || bytes[end] > 0x7E) {
        found.push_back(visible(bytes.substr(at, end - at)) + " (malformed or cut off)");
        at = end;
        continue;
      }
      sequence.final = bytes[end];
      const std::string shown = visible(bytes.substr(at, end + 1 - at));
      if (codeset != TerminalCodeset::cp437 && is_scroll_region(sequence)) {
        region_left_set = sequence.params.empty() ? "" : shown;
      } else if (!is_allowed_csi(sequence)) {
        found.push_back(shown);
      }
      at = end + 1;
      continue;
    }
    if (byte < 32 || byte == 127) {
      if (!is_allowed_control(byte, codeset)) found.push_back(visible(bytes.substr(at, 1)));
      ++at;
      continue;
    }
    if (byte < 128) {
      ++at;
      continue;
    }
    const std::size_t length = high_glyph_length(bytes, at, codeset);
    if (length == 0) {
      found.push_back(visible(bytes.substr(at, 1)) + (codeset == TerminalCodeset::utf8
                                                          ? " (not UTF-8, or a C1 control)"
                                                          : " (not a glyph of the codeset)"));
      ++at;
    } else {
      at += length;
    }
  }
  if (!region_left_set.empty()) found.push_back(region_left_set + " (left set)");
  return found;
}

}  // namespace hof::e2e
