#include "screen/console_parser.h"

#include <algorithm>
#include <cstddef>

#include "screen/control_codes.h"

namespace hof {
namespace {

// SUB, like CAN, abandons a sequence.
constexpr std::uint8_t kSubstitute = kCtrlZ;
constexpr std::uint8_t kDelete = 0x7F;

constexpr bool is_control_code(std::uint8_t byte) { return byte < 0x20; }
constexpr bool is_intermediate(std::uint8_t byte) { return byte >= 0x20 && byte < 0x30; }
constexpr bool is_final(std::uint8_t byte) { return byte >= 0x40; }

}  // namespace

int ConsoleSequence::parameter(int index, int fallback) const {
  if (index >= parameter_count) return fallback;
  const int value = parameters[static_cast<std::size_t>(index)];
  return value == 0 ? fallback : value;
}

ConsoleAction ConsoleParser::step(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      if (byte == kEsc) {
        begin_escape();
        return {};
      }
      return {is_control_code(byte) ? ConsoleActionKind::execute : ConsoleActionKind::print, byte};
    case State::escape:
    case State::escape_intermediate:
    case State::control:
    case State::control_ignore:
      return sequence_byte(byte);
    case State::string:
      if (byte == kEsc) {
        state_ = State::string_escape;
      } else if (byte == kCancel || byte == kSubstitute ||
                 (byte == kBell && string_ends_on_bell_)) {
        state_ = State::ground;
      } else if (byte == kCarriageReturn || byte == kLineFeed) {
        // A string never runs past the end of its line, so that a bulletin line that opens
        // one and never ends it cannot hide the rest of the file from the operator.
        state_ = State::ground;
        return {ConsoleActionKind::execute, byte};
      }
      return {};
    case State::string_escape:
      if (byte == '\\') {
        state_ = State::ground;
        return {};
      }
      // An ESC inside a string ends it and begins a new sequence.
      begin_escape();
      return sequence_byte(byte);
  }
  return {};
}

// A byte while a sequence is being read (after ESC, or inside ESC [ ...).
ConsoleAction ConsoleParser::sequence_byte(std::uint8_t byte) {
  if (byte == kEsc) {
    begin_escape();
    return {};
  }
  if (byte == kCancel || byte == kSubstitute) {
    state_ = State::ground;
    return {};
  }
  if (byte >= 0x80) {
    // Not part of any sequence: the sequence is dropped and the byte shows as a glyph.
    state_ = State::ground;
    return {ConsoleActionKind::print, byte};
  }
  if (is_control_code(byte)) {
    return {ConsoleActionKind::execute, byte};  // control codes act in the middle of a sequence
  }
  if (byte == kDelete) return {};

  switch (state_) {
    case State::escape:
      return escape_byte(byte);
    case State::escape_intermediate:
      if (is_intermediate(byte)) return {};
      return dispatch(ConsoleActionKind::escape_sequence, byte);
    case State::control_ignore:
      if (is_final(byte)) state_ = State::ground;
      return {};
    case State::control:
      return control_byte(byte);
    default:
      return {};
  }
}

ConsoleAction ConsoleParser::escape_byte(std::uint8_t byte) {
  switch (byte) {
    case '[':
      state_ = State::control;
      in_quotes_ = false;
      sequence_length_ = 0;
      return {};
    case ']':  // OSC
      begin_string(true);
      return {};
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      begin_string(false);
      return {};
    default:
      break;
  }
  if (is_intermediate(byte)) {
    state_ = State::escape_intermediate;
    sequence_.intermediate = true;
    return {};
  }
  return dispatch(ConsoleActionKind::escape_sequence, byte);
}

ConsoleAction ConsoleParser::control_byte(std::uint8_t byte) {
  if (++sequence_length_ > kMaxSequenceLength) {
    state_ = State::control_ignore;
    if (is_final(byte) && !in_quotes_) state_ = State::ground;
    return {};
  }
  if (in_quotes_) {
    if (byte == '"') in_quotes_ = false;
    return {};
  }
  if (byte >= '0' && byte <= '9') {
    if (sequence_.intermediate) {
      state_ = State::control_ignore;
      return {};
    }
    if (sequence_.parameter_count == 0) sequence_.parameter_count = 1;
    int& value = sequence_.parameters[static_cast<std::size_t>(sequence_.parameter_count - 1)];
    value = std::min(value * 10 + (byte - '0'), ConsoleSequence::kMaxParameterValue);
  } else if (byte == ';') {
    if (sequence_.parameter_count == 0) sequence_.parameter_count = 1;
    if (sequence_.parameter_count == ConsoleSequence::kMaxParameters) {
      state_ = State::control_ignore;  // one parameter too many: the whole sequence is dropped
      return {};
    }
    sequence_.parameters[static_cast<std::size_t>(sequence_.parameter_count)] = 0;
    ++sequence_.parameter_count;
  } else if (byte == '"') {
    in_quotes_ = true;  // a key redefinition's text
    sequence_.private_marker = true;
  } else if (byte == ':' || byte == '<' || byte == '=' || byte == '>' || byte == '?') {
    sequence_.private_marker = true;
  } else if (is_intermediate(byte)) {
    sequence_.intermediate = true;
  } else {
    return dispatch(ConsoleActionKind::control_sequence, byte);
  }
  return {};
}

void ConsoleParser::begin_escape() {
  state_ = State::escape;
  sequence_ = ConsoleSequence{};
}

void ConsoleParser::begin_string(bool ends_on_bell) {
  state_ = State::string;
  string_ends_on_bell_ = ends_on_bell;
}

ConsoleAction ConsoleParser::dispatch(ConsoleActionKind kind, std::uint8_t final_byte) {
  state_ = State::ground;
  sequence_.final_byte = final_byte;
  return {kind, final_byte, &sequence_};
}

}  // namespace hof
