// Commands run through the command interpreter: the lookup of the interpreter, the console
// state given back around its run, and the mapping of a failed start to a fault.
//
// The interpreter's output reaches the screen through the console driver while standard output
// is the console, and goes to standard output unchanged when it is redirected to a file or a
// pipe; a redirected standard output that is a terminal gets it as the console's text.
#include <optional>
#include <string>
#include <vector>

#include "host/keyboard.h"
#include "host/process_start.h"
#include "host/system_state.h"
#include "services/argument_line.h"
#include "services/console.h"

namespace hof {
namespace {

constexpr std::string_view kComspecPrefix = "COMSPEC=";

// The interpreter named by the first environment string that begins with "COMSPEC=", byte for
// byte, when it names it by an absolute host path; nullopt without one. A relative or DOS-style
// value (C:\COMMAND.COM, as DOS emulators set it) would start a program of that name in the
// bulletin's folder, which anyone who can write there may have put in place: it is not used.
std::optional<std::string> named_interpreter(const std::vector<std::string>& environment,
                                             ProcessStarter& processes) {
  for (const std::string& entry : environment) {
    if (!entry.starts_with(kComspecPrefix)) continue;
    std::string path = entry.substr(kComspecPrefix.size());
    if (!processes.is_absolute_path(path)) return std::nullopt;
    return path;
  }
  return std::nullopt;
}

}  // namespace

void ConsoleServices::run_command(std::string_view command, const CallSite& site) {
  if (command.size() > kMaxCommandLength) raise_fault(kIllegalFunctionCall, site);
  end_if_requested();
  const ArgumentLine line = build_argument_line(command);
  const std::vector<std::string> environment = host_.processes.environment();
  // Without a usable COMSPEC, the host's stand-in for kDefaultInterpreter: our own hofcmd.
  const std::optional<std::string> named = named_interpreter(environment, host_.processes);
  const std::string path = named.value_or(host_.processes.default_interpreter());
  const std::size_t keys_before = host_.keyboard.waiting_bytes();

  // The system's own handling applies while the interpreter runs.
  const bool timer_was_in_place = pause_.timer_in_place;
  pause_.key_handler_in_place = false;
  pause_.timer_in_place = false;
  host_.system.give_back();
  const bool through_driver = !console_.output_redirected;
  // The console driver has no pending wrap: a cursor behind the last column starts a new row.
  if (through_driver && console_.cursor_column() > console_.columns()) line_end();
  console_.screen.cursor_shape = CursorShape::underline;
  console_.screen.cursor_visible = true;
  present();

  // A redirected standard output that is a terminal gets the output as the console's text.
  const OutputSink to_screen = [this](std::string_view bytes) { feed_driver(bytes); };
  const OutputSink to_terminal = [this](std::string_view bytes) { write_redirected(bytes); };
  const OutputSink* sink = through_driver                    ? &to_screen
                           : console_.redirected_to_terminal ? &to_terminal
                                                             : nullptr;
  const StartFailure failure =
      host_.processes.run(path, argument_words(line.text), environment, sink);

  host_.system.take_over();
  pause_.key_handler_in_place = true;
  pause_.timer_in_place = timer_was_in_place;
  // The terminal may show more than the model now: keys that it echoed while they were typed,
  // the standard error of a command whose standard output is redirected, or whatever an
  // interpreter of the environment's choice wrote to the terminal itself. Our own interpreter
  // writes only to its output and reads no key: after it, with no key typed meanwhile, the
  // terminal shows just the model, and the screen needs no drawing again.
  if (console_.output_redirected || named || host_.keyboard.waiting_bytes() != keys_before) {
    host_.display.invalidate();
  }
  end_if_requested();

  // The display's mode is its size at the start, which no command can change on this host (a
  // resized window is redrawn by the display), so the mode needs no setting again.
  if (console_.cursor_row() == console_.rows()) line_end();
  console_.screen.cursor_visible = false;
  present();

  if (failure == StartFailure::no_memory) raise_fault(kOutOfMemory, site);
  if (failure == StartFailure::other) raise_fault(kIllegalFunctionCall, site);
}

}  // namespace hof
