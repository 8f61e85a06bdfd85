// In-memory standard streams for tests: settable console flags, the bytes written to standard
// output, and how often each stream was asked about.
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
  void write_output(std::string_view bytes) override { output.append(bytes); }

  bool output_console = true;
  bool input_console = true;
  std::string output;
  int output_asks = 0;
  int input_asks = 0;
};

}  // namespace hof
