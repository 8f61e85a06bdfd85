// The run's life: the console services' start-up, the normal end of the run, the end of the run
// on a request from outside (SIGTERM, SIGHUP and the like), and the put-back of the console.
//
// The program's screen starts as a blank model with the cursor at row 1, column 1. A terminal
// can tell its cursor position only through an answer in its input queue, where it would mix
// with keys typed ahead, so the position is never asked; the run's first step clears the screen
// in any case. So the cursor never starts on the last row, and the text window never needs the
// scroll that such a start would ask for.
#include "services/console.h"

#include <cstdlib>
#include <new>

#include "host/system_state.h"
#include "services/channel_table.h"
#include "services/console_mode.h"

namespace hof {

ConsoleServices::ConsoleServices(ConsoleHost host, ChannelTable& channels)
    : host_(host),
      channels_(channels),
      screen_(host.display, host.streams, host.system),
      pause_(host.keyboard, host.clock, host.system, screen_),
      command_(host.processes, host.keyboard, host.system, host.display, screen_) {}

void ConsoleServices::start_up() {
  // First, so that a fault of the setting up (no memory for a large display) is reported where
  // the run's report goes.
  screen_.note_redirection();
  // Ctrl-C and Ctrl-Break become keys; the signals that would end the process are noted as
  // requests to end the run, and a stop, a continue or a resize is handled as it comes.
  host_.system.take_over();
  screen_.set_mode(usable_display_size(host_.display));
}

void ConsoleServices::end_run(Place place) {
  channels_.close_all(place);
  restore_console();
  exit_process(0);
}

// The model stays on the screen as the run left it.
void ConsoleServices::restore_console() {
  screen_.show_cursor(CursorShape::terminal_default);
  // Without the memory for a last frame the terminal keeps the one it shows; it gets its
  // settings back all the same, and the end's hand-back shows the cursor.
  try {
    screen_.present();
  } catch (const std::bad_alloc&) {
  }
  host_.system.give_back();
}

void ConsoleServices::exit_process(int status) {
  host_.system.exit_process(status);
  std::abort();  // not reached: the system state ends the process
}

void ConsoleServices::end_on_request(Place place) {
  channels_.close_all_despite_faults([](const RunError&) {}, place);
  restore_console();
  host_.system.end_on_request();
  std::abort();  // not reached: the system state ends the process
}

}  // namespace hof
