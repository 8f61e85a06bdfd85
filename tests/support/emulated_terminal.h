// Test support: a terminal emulator (libvterm) that a renderer's frames are fed into, to read
// back what a real terminal of a character set shows. Bytes of a code page 437 or an ISO-8859-1
// terminal are decoded here, written out independently of the program's tables (libvterm reads
// UTF-8 only); a code page 437 byte that this table lacks shows as U+FFFD.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "screen/character_set.h"

namespace hof {

// How one cell looks: its character (a blank for an empty cell) and palette indices, -1 for the
// terminal's own colour.
struct EmulatedCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
};

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns, CharacterSet set = CharacterSet::utf8)
      : set_(set), vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.settermprop = &EmulatedTerminal::on_property;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() { vterm_free(vterm_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // libvterm decodes a write that begins with a UTF-8 character as UTF-8 to its end, so that
  // the ASCII behind such a character would miss the G0 set: each one goes in a write of its
  // own.
  void feed(const std::string& bytes) {
    const std::string text = decoded(bytes);
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = at;
      if (static_cast<unsigned char>(text[at]) >= 0x80) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      } else {
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      }
      vterm_input_write(vterm_, text.data() + at, end - at);
      at = end;
    }
  }

  EmulatedCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    EmulatedCell look;
    look.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    look.foreground = colour_index(cell.fg, true);
    look.background = colour_index(cell.bg, false);
    return look;
  }

  std::pair<int, int> cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int on_property(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    return 1;
  }

  static int colour_index(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return -1;
    }
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }

  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::string decoded(const std::string& bytes) const {
    if (set_ != CharacterSet::cp437 && set_ != CharacterSet::eight_bit) return bytes;
    static const std::map<unsigned char, char32_t> kCp437 = {
        {0x80, U'Ç'}, {0x82, U'é'}, {0xA5, U'Ñ'},      {0xB1, U'▒'}, {0xBA, U'║'},
        {0xBB, U'╗'}, {0xC9, U'╔'}, {0xCD, U'═'},      {0xDB, U'█'}, {0xF8, U'°'},
        {0xF9, U'∙'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    std::string text;
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        text += c;
      } else if (set_ == CharacterSet::eight_bit) {
        append_utf8(text, byte);  // ISO-8859-1
      } else {
        const auto found = kCp437.find(byte);
        append_utf8(text, found != kCp437.end() ? found->second : U'\uFFFD');
      }
    }
    return text;
  }

  CharacterSet set_;
  VTerm* vterm_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

}  // namespace hof
