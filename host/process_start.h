// The process-start seam: starts a program with an argument list and an environment and waits
// for its end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hof {

enum class StartFailure {
  none,       // the program ran (its exit status is not the caller's concern)
  no_memory,  // the system lacked the memory to start it
  other,      // it could not be started for any other reason (no such file, say)
};

// Receives a command's output as it arrives, and calls with no bytes where the screen should show
// what has arrived: when the output has come to rest (it paused for a moment), at least every few
// tens of milliseconds while it keeps coming, and a few times a second while the command is
// quiet (so that a resize or a continue is drawn meanwhile). Nothing needs drawing between
// them: lines that scroll away meanwhile never reach the terminal. The caller shows the screen
// once the command has ended.
using OutputSink = std::function<void(std::string_view bytes)>;

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;

  // The program's environment strings, in order, as "NAME=value".
  virtual std::vector<std::string> environment() = 0;

  // The host path of the interpreter to use when the environment names none: the hofcmd beside
  // the running program (a build folder), else the one in the install's helper folder.
  virtual std::string default_interpreter() = 0;

  // Whether the path names its file from the root of the host's file system, wherever the run
  // stands: "/usr/bin/sh" does, "COMMAND.COM" and "C:\COMMAND.COM" do not.
  virtual bool is_absolute_path(const std::string& path) = 0;

  // Starts the program at path with the given arguments (not counting the program's own name)
  // and environment, and waits until it ends, or ends it on a request to end the run. Its
  // standard input is the program's own. With a sink, its standard output and standard error go
  // to the sink as they arrive, up to what waits in the pipe when it ends (a background process
  // that it left holding the pipe is not waited for); without one it writes to the program's
  // standard output directly.
  virtual StartFailure run(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const OutputSink* sink) = 0;
};

std::unique_ptr<ProcessStarter> make_posix_process_starter();

}  // namespace hof
