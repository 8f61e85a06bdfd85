// The console services' start-up, the normal end of the run, the end of the run on a request
// from outside (SIGTERM, SIGHUP and the like), the put-back of the console state, and the mode
// setting.
//
// The program's screen starts as a blank model with the cursor at row 1, column 1. A terminal
// can tell its cursor position only through an answer in its input queue, where it would mix
// with keys typed ahead, so the position is never asked; the run's first step clears the screen
// in any case. So the cursor never starts on the last row, and the text window never needs the
// scroll that such a start would ask for.
#include "services/console.h"

#include <cstdlib>

#include "host/standard_streams.h"
#include "host/system_state.h"
#include "services/console_mode.h"
#include "services/channel_table.h"

namespace hof {

ConsoleServices::ConsoleServices(ConsoleHost host, ChannelTable& channels)
    : host_(host), channels_(channels) {}

void ConsoleServices::start_up() {
  // First, so that a fault of the setting up (no memory for a large display) is reported where
  // the run's report goes.
  console_.output_redirected = !host_.streams.output_is_console();
  console_.input_redirected = !host_.streams.input_is_console();
  console_.redirected_to_terminal =
      console_.output_redirected && host_.streams.output_is_terminal();
  // Ctrl-C and Ctrl-Break become keys; the signals that would end the process are noted as
  // requests to end the run, and a stop, a continue or a resize is handled as it comes.
  host_.system.take_over();
  const DisplaySize size = usable_display_size(host_.display);
  console_.start_mode = size;
  console_.start_cursor_shape = CursorShape::terminal_default;
  console_.window_top = 1;
  console_.text_attribute = kDefaultAttribute;
  set_mode(size);
  pause_.key_handler_in_place = true;
}

// The program's mode: a blank display of the size, the window above its last row, the cursor
// home and hidden.
void ConsoleServices::set_mode(DisplaySize size) {
  console_.window_bottom = size.rows - 1;
  console_.screen = CellScreen(size.rows, size.columns);
  console_.screen.fill(Cell{' ', console_.text_attribute});
  host_.display.invalidate();
}

void ConsoleServices::end_run() {
  channels_.close_all();
  restore_console();
  exit_process(0);
}

void ConsoleServices::restore_console() {
  // A terminal's size cannot be set from here, so the start mode needs no setting again; the
  // model stays on the screen as the run left it.
  pause_.key_handler_in_place = false;
  pause_.timer_in_place = false;
  console_.screen.cursor_shape = console_.start_cursor_shape;
  console_.screen.cursor_visible = true;
  present();
  host_.system.give_back();
}

void ConsoleServices::exit_process(int status) {
  host_.system.exit_process(status);
  std::abort();  // not reached: the system state ends the process
}

void ConsoleServices::end_on_request() {
  channels_.close_all_despite_faults([](const RunError&) {});
  restore_console();
  host_.system.end_on_request();
  std::abort();  // not reached: the system state ends the process
}

void ConsoleServices::end_if_requested() {
  if (host_.system.end_requested()) throw EndRequest{};
}

// While someone else has the terminal (the run is stopped, or in the background), nothing is
// drawn and the bell stays silent; the model goes on, and the next frame that may be drawn shows
// all of it.
void ConsoleServices::present() {
  const bool rang = driver_.take_bell();
  if (!host_.system.may_draw()) {
    host_.display.invalidate();
    return;
  }
  host_.display.present(console_.screen);
  if (rang) host_.display.bell();
}

void ConsoleServices::ring_bell() {
  if (host_.system.may_draw()) host_.display.bell();
}

void ConsoleServices::feed_driver(std::string_view bytes) {
  driver_.feed(console_.screen, bytes);
  present();
}

void ConsoleServices::write_redirected(std::string_view bytes) {
  if (console_.redirected_to_terminal) {
    host_.streams.write_output_text(redirected_text_.text_of(bytes));
  } else {
    host_.streams.write_output(bytes);
  }
}

}  // namespace hof
