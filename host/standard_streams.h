// The standard-streams seam: whether standard input and output are the console, and the bytes
// written to standard output.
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

  // Writes bytes to standard output, unchanged; a failed write is not noticed.
  virtual void write_output(std::string_view bytes) = 0;
};

std::unique_ptr<StandardStreams> make_posix_standard_streams();

}  // namespace hof
