// The console driver: interprets the bytes written to standard output while it is the console
// (the fault report, and the output of a command) onto the cell model, as the system's own
// console output with ANSI sequences would show them. Printable bytes, CR, LF, BS, TAB, BEL and a
// safe subset of ECMA-48 control sequences (SGR colours, cursor position and movement, erase in
// display and in line, save and restore cursor) are interpreted; every other sequence is dropped,
// so no byte of a bulletin ever reaches the real terminal uninterpreted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/cell_screen.h"

namespace hof {

class ConsoleDriver {
 public:
  // Interprets the bytes onto the screen; a sequence may be split across calls.
  void feed(CellScreen& screen, std::string_view bytes);

  std::uint8_t attribute() const { return attribute_; }

  // True once after a BEL has been fed; the caller rings the bell.
  bool take_bell() {
    bool rang = bell_;
    bell_ = false;
    return rang;
  }

 private:
  enum class State {
    ground,
    escape,               // after ESC
    escape_intermediate,  // ESC followed by intermediate bytes: dropped at its final byte
    control,              // inside ESC [ ... collecting parameters
    control_ignore,       // a control sequence that is dropped whatever its final byte
    string,               // OSC, DCS, SOS, PM, APC: dropped up to its terminator
    string_escape,        // an ESC inside a string: "\" ends the string
  };
  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxParameterValue = 9999;
  static constexpr int kMaxSequenceLength = 256;

  void ground_byte(CellScreen& screen, std::uint8_t byte);
  void control_byte(CellScreen& screen, std::uint8_t byte);
  void start_control();
  void finish_control(CellScreen& screen, std::uint8_t final_byte);
  void put_glyph(CellScreen& screen, std::uint8_t code);
  void line_feed(CellScreen& screen);
  void select_graphic_rendition();
  void update_attribute();
  void erase(CellScreen& screen, int from_row, int from_column, int to_row, int to_column);
  int parameter(int index, int fallback) const;

  // Colour state: the default attribute at the start, changed only by SGR, kept for the run.
  std::uint8_t attribute_ = kDefaultAttribute;
  std::uint8_t foreground_ = kDefaultAttribute & 0x0F;  // DOS colour 0..15
  std::uint8_t background_ = 0;  // DOS colour 0..15 (8..15 shown as a bright background)
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool concealed_ = false;

  // Parser state.
  State state_ = State::ground;
  bool string_ends_on_bell_ = false;
  bool private_marker_ = false;
  bool intermediate_ = false;
  bool in_quotes_ = false;
  int sequence_length_ = 0;
  int parameter_count_ = 0;
  std::array<int, kMaxParameters> parameters_{};

  int saved_row_ = 1;
  int saved_column_ = 1;
  bool bell_ = false;
};

}  // namespace hof
