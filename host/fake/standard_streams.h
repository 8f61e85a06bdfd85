// In-memory standard streams for tests: settable console and terminal flags, the bytes and
// texts written to standard output, and how often each stream was asked about.
#pragma once

#include <string>

#include "host/standard_streams.h"

namespace hof {

class FakeStandardStreams final : public StandardStreams {
 public:
  bool output_is_console() override {
    ++output_asks;
    return output_console;
  }
  bool input_is_console() override {
    ++input_asks;
    return input_console;
  }
  bool output_is_terminal() override { return output_terminal; }
  void write_output(std::string_view bytes) override { output.append(bytes); }
  // The text as it stands, display codes and all: each test sees what would be shown.
  void write_output_text(std::string_view text) override {
    output.append(text);
    ++text_writes;
  }

  bool output_console = true;
  bool input_console = true;
  bool output_terminal = false;  // standard output a terminal (the console or another)
  std::string output;
  int output_asks = 0;
  int input_asks = 0;
  int text_writes = 0;  // calls of write_output_text
};

}  // namespace hof
