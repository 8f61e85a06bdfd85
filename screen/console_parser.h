// The console driver's parser: takes the bytes written to the console one at a time, keeps
// track of the sequence they belong to, and says what each byte asks for: a glyph to print, a
// control code to execute, or a finished escape or control sequence to dispatch. What a
// sequence does, and whether it is dropped, is the driver's business; the parser drops on its
// own only what never forms a whole sequence: strings (OSC, DCS, SOS, PM, APC) with their
// text, sequences abandoned by CAN or SUB or cut off by a byte above ASCII, control sequences
// with more parameters than it keeps, or longer than it reads, or with a digit after an
// intermediate byte.
#pragma once

#include <array>
#include <cstdint>

namespace hof {

// A finished escape sequence (ESC and its final byte, maybe intermediate bytes between) or
// control sequence (ESC [, parameters, its final byte).
struct ConsoleSequence {
  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxParameterValue = 9999;  // a larger value counts as this

  std::uint8_t final_byte = 0;
  std::array<int, kMaxParameters> parameters{};  // the first parameter_count hold values
  int parameter_count = 0;                       // 0 for an escape sequence
  bool private_marker = false;  // one of ":<=>?", or a quoted text, among the parameters
  bool intermediate = false;    // a byte of 0x20..0x2F (other than a quote) before the final

  // The parameter at index (from 0), or the fallback where it is missing or 0.
  int parameter(int index, int fallback) const;
};

enum class ConsoleActionKind {
  none,              // the byte is part of a sequence still being read, or of a dropped one
  print,             // byte is a glyph to show
  execute,           // byte is a control code below 0x20 (not ESC)
  escape_sequence,   // sequence holds a finished escape sequence
  control_sequence,  // sequence holds a finished control sequence
};

struct ConsoleAction {
  ConsoleActionKind kind = ConsoleActionKind::none;
  std::uint8_t byte = 0;  // the glyph, the control code, or the sequence's final byte
  const ConsoleSequence* sequence = nullptr;  // the two sequence kinds; valid until the next step
};

class ConsoleParser {
 public:
  static constexpr int kMaxSequenceLength = 256;  // bytes after ESC [ that are read at most

  // What the byte asks for; a sequence may be split across any number of steps.
  ConsoleAction step(std::uint8_t byte);

 private:
  enum class State {
    ground,
    escape,               // after ESC
    escape_intermediate,  // ESC followed by intermediate bytes
    control,              // inside ESC [ ... collecting parameters
    control_ignore,       // a control sequence dropped whatever its final byte
    string,               // OSC, DCS, SOS, PM, APC: dropped up to its terminator
    string_escape,        // an ESC inside a string: "\" ends the string
  };

  ConsoleAction sequence_byte(std::uint8_t byte);
  ConsoleAction escape_byte(std::uint8_t byte);
  ConsoleAction control_byte(std::uint8_t byte);
  void begin_escape();
  void begin_string(bool ends_on_bell);
  ConsoleAction dispatch(ConsoleActionKind kind, std::uint8_t final_byte);

  State state_ = State::ground;
  bool string_ends_on_bell_ = false;
  bool in_quotes_ = false;
  int sequence_length_ = 0;
  ConsoleSequence sequence_;
};

}  // namespace hof
