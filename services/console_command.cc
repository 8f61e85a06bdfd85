// Commands run through the command interpreter: the argument line, the lookup of the
// interpreter, the console state given back around its run, and the mapping of a failed start
// to a fault.
//
// The interpreter's output reaches the screen through the console driver while standard output
// is the console, and goes to standard output unchanged when it is redirected.
#include <algorithm>
#include <string>
#include <vector>

#include "host/process_start.h"
#include "host/system_state.h"
#include "services/console.h"
#include "services/console_mode.h"

namespace hof {
namespace {

constexpr std::string_view kCommandSwitch = "/C";
constexpr std::string_view kComspecPrefix = "COMSPEC=";

// The interpreter named by the first environment string that begins with "COMSPEC=", byte for
// byte; without one, the host's stand-in for kDefaultInterpreter.
std::string interpreter_path(const std::vector<std::string>& environment,
                             ProcessStarter& processes) {
  for (const std::string& entry : environment) {
    if (entry.starts_with(kComspecPrefix)) return entry.substr(kComspecPrefix.size());
  }
  return processes.default_interpreter();
}

}  // namespace

std::vector<std::string> argument_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    if (blank > start) words.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

ArgumentLine build_argument_line(std::string_view command) {
  ArgumentLine line;
  if (command.empty()) return line;
  line.text = std::string(kCommandSwitch) + ' ' + std::string(command);
  line.count = static_cast<std::uint8_t>(std::min<std::size_t>(line.text.size(), 255));
  return line;
}

void ConsoleServices::run_command(std::string_view command, const CallSite& site) {
  if (command.size() > kMaxCommandLength) raise_fault(kIllegalFunctionCall, site);
  end_if_requested();
  const ArgumentLine line = build_argument_line(command);
  const std::vector<std::string> environment = host_.processes.environment();
  const std::string path = interpreter_path(environment, host_.processes);

  // The system's own handling applies while the interpreter runs.
  const bool timer_was_in_place = pause_.timer_in_place;
  pause_.key_handler_in_place = false;
  pause_.timer_in_place = false;
  host_.system.give_back();
  const bool through_driver = !console_.output_redirected;
  if (through_driver && console_.cursor_column > console_.columns) line_end();
  screen_.cursor_row = console_.cursor_row;
  screen_.cursor_column = std::min(console_.cursor_column, console_.columns);
  screen_.cursor_shape = CursorShape::underline;
  screen_.cursor_visible = true;
  present();

  const OutputSink to_screen = [this](std::string_view bytes) {
    driver_.feed(screen_, bytes);
    console_.cursor_row = screen_.cursor_row;
    console_.cursor_column = screen_.cursor_column;
    present();
  };
  const StartFailure failure = host_.processes.run(path, argument_words(line.text), environment,
                                                   through_driver ? &to_screen : nullptr);

  host_.system.take_over();
  pause_.key_handler_in_place = true;
  pause_.timer_in_place = timer_was_in_place;
  // The terminal may show more than the model now: keys echoed while the interpreter read
  // them, or its standard error when standard output is redirected.
  host_.display.invalidate();
  end_if_requested();

  const DisplaySize size = usable_display_size(host_.display);
  if (size != DisplaySize{console_.rows, console_.columns}) {
    set_mode(size);
  } else {
    if (through_driver) {
      console_.cursor_row = screen_.cursor_row;
      console_.cursor_column = screen_.cursor_column;
    }
    if (console_.cursor_row == console_.rows) line_end();
  }
  screen_.cursor_visible = false;
  present();

  if (failure == StartFailure::no_memory) raise_fault(kOutOfMemory, site);
  if (failure == StartFailure::other) raise_fault(kIllegalFunctionCall, site);
}

}  // namespace hof
