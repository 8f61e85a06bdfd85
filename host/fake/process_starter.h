// An in-memory process starter for tests: records every start (path, arguments, environment,
// whether a sink took the output), answers with a scripted failure, and plays scripted output
// (or output made from the start) to the sink, or records it as written to standard output
// directly when there is no sink.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/process_start.h"

namespace hof {

class FakeProcessStarter final : public ProcessStarter {
 public:
  struct Start {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool had_sink = false;
  };

  std::vector<std::string> environment() override { return environment_strings; }
  std::string default_interpreter() override { return default_path; }
  bool is_absolute_path(const std::string& path) override { return path.starts_with('/'); }
  StartFailure run(const std::string& path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const OutputSink* sink) override;

  std::vector<std::string> environment_strings;
  std::string default_path = "/opt/hof/bin/hofcmd";
  StartFailure failure = StartFailure::none;
  // Played in pieces to the sink while the program "runs" (not when the start fails); an empty
  // piece is the call with no bytes that asks for the screen to be shown (the output at rest).
  std::vector<std::string> output_pieces;
  // When set, gives the pieces of each start in place of output_pieces: a program whose output
  // depends on its arguments or on the files of the run ("type FILE", say).
  std::function<std::vector<std::string>(const Start&)> output_of;
  // Runs while the program "runs", after the output (to change the display's size, say).
  std::function<void()> while_running;

  std::vector<Start> starts;
  std::string direct_output;  // what the program wrote to standard output without a sink
};

}  // namespace hof
