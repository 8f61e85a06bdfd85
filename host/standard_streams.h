// The standard-streams seam: whether standard input and output are the console, and the bytes
// and texts written to standard output.
#pragma once

#include <memory>
#include <string_view>

namespace hof {

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  // A stream is the console when it is a terminal and the same device as the controlling
  // terminal; otherwise it is redirected (a file, a pipe, /dev/null, or closed).
  virtual bool output_is_console() = 0;
  virtual bool input_is_console() = 0;

  // Whether standard output is a terminal device: the console, or a terminal that is not the
  // console (another one, or the operator's when the run has no controlling terminal).
  virtual bool output_is_terminal() = 0;

  // Writes bytes to standard output, unchanged; a failed write is not noticed.
  virtual void write_output(std::string_view bytes) = 0;

  // Writes a text to standard output as a terminal shows it: BEL, BS, TAB, LF and CR as they
  // are, every other byte as the glyph of that display code (code page 437) in the terminal's
  // own character set, never as a control byte or a sequence. A failed write is not noticed.
  virtual void write_output_text(std::string_view text) = 0;
};

std::unique_ptr<StandardStreams> make_posix_standard_streams();

}  // namespace hof
