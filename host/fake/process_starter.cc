/*
 * Records the start first, so one that fails still shows in starts, then plays the output and last
 * runs while_running. A scripted failure returns before both.
 */
#include "host/fake/process_starter.h"

namespace hof {

StartFailure FakeProcessStarter::run(const std::string& path,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment,
                                     const OutputSink* sink) {
  starts.push_back(Start{path, arguments, environment, sink != nullptr});
  if (failure != StartFailure::none) return failure;
  // output_of gets the start just recorded, arguments included.
  const std::vector<std::string> pieces = output_of ? output_of(starts.back()) : output_pieces;
  for (const std::string& piece : pieces) {
    if (sink != nullptr) {
      (*sink)(piece);
    } else {
      direct_output += piece;
    }
  }
  if (while_running) while_running();
  return StartFailure::none;
}

}  // namespace hof
