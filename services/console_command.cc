// Commands run through the command interpreter: the lookup of the interpreter, the console
// state given back around its run, and the mapping of a failed start to a fault.
#include "services/console_command.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/keyboard.h"
#include "host/process_start.h"
#include "host/system_state.h"
#include "services/argument_line.h"
#include "services/console_screen.h"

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

ConsoleCommand::ConsoleCommand(ProcessStarter& processes, Keyboard& keyboard, SystemState& system,
                               Display& display, ConsoleScreen& screen)
    : processes_(processes),
      keyboard_(keyboard),
      system_(system),
      display_(display),
      screen_(screen) {}

void ConsoleCommand::run_command(std::string_view command, Place place) {
  if (command.size() > kMaxCommandLength) raise_fault(kIllegalFunctionCall, place);
  // Memory that runs out anywhere around the command (its environment, the frames drawn before
  // and after it) is this command's fault, reported at its place as a failed start is.
  try {
    run_interpreter(command, place);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfMemory, place);
  }
}

void ConsoleCommand::run_interpreter(std::string_view command, Place place) {
  end_if_requested(system_);
  const std::string line = build_argument_line(command);
  const std::vector<std::string> environment = processes_.environment();
  // Without a usable COMSPEC, the host's own interpreter: hofcmd.
  const std::optional<std::string> named = named_interpreter(environment, processes_);
  const std::string path = named.value_or(processes_.default_interpreter());
  const std::size_t keys_before = keyboard_.waiting_bytes();

  // The system's own handling applies while the interpreter runs.
  system_.give_back();
  const Console& console = screen_.console();
  const auto lend_console = [&] {
    const bool through_driver = !console.output_redirected;
    if (through_driver) screen_.leave_pending_wrap();
    screen_.show_cursor(CursorShape::underline);
    screen_.present();

    // A redirected standard output that is a file or a pipe gets the output from the command
    // itself; otherwise it goes to standard output as the console services write it, and the
    // screen is drawn where the process starter finds the output at rest.
    const OutputSink to_standard_output = [this](std::string_view bytes) {
      if (bytes.empty()) {
        screen_.present();
      } else {
        screen_.write_standard_output(bytes);
      }
    };
    const OutputSink* sink =
        through_driver || console.redirected_to_terminal ? &to_standard_output : nullptr;
    return processes_.run(path, argument_words(line), environment, sink);
  };
  StartFailure failure = StartFailure::none;
  try {
    failure = lend_console();
  } catch (const std::bad_alloc&) {
    // The console is the run's again before the lack of memory is reported.
    system_.take_over();
    throw;
  }
  system_.take_over();
  // The terminal may show more than the model now: keys that it echoed while they were typed,
  // the standard error of a command whose standard output is redirected, or whatever an
  // interpreter of the environment's choice wrote to the terminal itself. Our own interpreter
  // writes only to its output and reads no key: after it, with no key typed meanwhile, the
  // terminal shows just the model, and the screen needs no drawing again.
  if (console.output_redirected || named || keyboard_.waiting_bytes() != keys_before) {
    display_.invalidate();
  }
  end_if_requested(system_);

  // The display's mode is its size at the start, which no command can change on this host (a
  // resized window is redrawn by the display), so the mode needs no setting again.
  if (console.cursor_row() == console.rows()) screen_.line_end();
  screen_.hide_cursor();
  screen_.present();

  if (failure == StartFailure::no_memory) raise_fault(kOutOfMemory, place);
  if (failure == StartFailure::other) raise_fault(kIllegalFunctionCall, place);
}

}  // namespace hof
