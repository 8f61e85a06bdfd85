// The console services' start-up, the normal end of the run and the put-back of the console
// state, the mode setting, the end of the run on a request from outside (SIGTERM, SIGHUP), and
// the fault report's way to the console: its bytes through the console driver and its key
// prompt.
//
// The program's screen starts as a blank model with the cursor at row 1, column 1. A terminal
// can tell its cursor position only through an answer in its input queue, where it would mix
// with keys typed ahead, so the position is never asked; the run's first step clears the screen
// in any case. So the cursor never starts on the last row, and the text window never needs the
// scroll that such a start would ask for.
#include <algorithm>
#include <cstdlib>

#include "host/keyboard.h"
#include "host/standard_streams.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "services/console.h"
#include "services/console_mode.h"
#include "services/line_file.h"

namespace hof {
namespace {

constexpr int kMaxDisplayExtent = 255;
// A display needs a text window of at least one row above its last row.
constexpr int kMinDisplayRows = 2;
// The exit status of a run ended by SIGTERM or SIGHUP: that of a process ended by SIGTERM.
constexpr int kEndRequestedExitStatus = 128 + 15;
// The fault report's short fixed pause before its key prompt reads: about a quarter second.
constexpr std::uint64_t kReportPauseTicks = 5;

}  // namespace

DisplaySize usable_display_size(Display& display) {
  DisplaySize size = display.size().value_or(DisplaySize{});
  if (size.rows < 1 || size.columns < 1) size = DisplaySize{};
  return {std::clamp(size.rows, kMinDisplayRows, kMaxDisplayExtent),
          std::clamp(size.columns, 1, kMaxDisplayExtent)};
}

ConsoleServices::ConsoleServices(ConsoleHost host, ChannelTable& channels)
    : host_(host), channels_(channels) {}

void ConsoleServices::start_up() {
  // Ctrl-C and Ctrl-Break become keys; SIGTERM and SIGHUP are noted as requests to end the run.
  host_.system.take_over();
  const DisplaySize size = usable_display_size(host_.display);
  console_.start_mode = size;
  console_.start_cursor_shape = CursorShape::terminal_default;
  console_.window_top = 1;
  console_.text_attribute = kTextAttribute;
  set_mode(size);
  console_.output_redirected = !host_.streams.output_is_console();
  console_.input_redirected = !host_.streams.input_is_console();
  pause_.key_handler_in_place = true;
}

void ConsoleServices::set_mode(DisplaySize size) {
  console_.rows = size.rows;
  console_.columns = size.columns;
  console_.window_bottom = size.rows - 1;
  console_.cursor_row = 1;
  console_.cursor_column = 1;
  screen_ = CellScreen(size.rows, size.columns);
  for (Cell& cell : screen_.cells) cell = Cell{' ', console_.text_attribute};
  screen_.cursor_visible = false;
  host_.display.invalidate();
}

void ConsoleServices::end_run() {
  channels_.close_all();
  put_back();
  exit_process(0);
}

void ConsoleServices::put_back() {
  // A terminal's size cannot be set from here, so the start mode needs no setting again; the
  // model stays on the screen as the run left it.
  pause_.key_handler_in_place = false;
  pause_.timer_in_place = false;
  screen_.cursor_row = console_.cursor_row;
  screen_.cursor_column = std::min(console_.cursor_column, console_.columns);
  screen_.cursor_shape = console_.start_cursor_shape;
  screen_.cursor_visible = true;
  present();
  host_.system.give_back();
}

void ConsoleServices::exit_process(int status) {
  host_.system.exit_process(status);
  std::abort();  // not reached: the system state ends the process
}

void ConsoleServices::end_if_requested() {
  if (!host_.system.end_requested()) return;
  // Each failed close frees its channel, so the closing goes on with the channels that remain.
  for (int attempt = 0; attempt <= kMaxChannel; ++attempt) {
    try {
      channels_.close_all();
      break;
    } catch (const RunError&) {
    }
  }
  put_back();
  exit_process(kEndRequestedExitStatus);
}

void ConsoleServices::write_standard_output(std::string_view bytes) {
  if (console_.output_redirected) {
    host_.streams.write_output(bytes);
    return;
  }
  // The console driver has no pending wrap: a cursor behind the last column starts a new row.
  if (console_.cursor_column > console_.columns) line_end();
  screen_.cursor_row = console_.cursor_row;
  screen_.cursor_column = console_.cursor_column;
  driver_.feed(screen_, bytes);
  console_.cursor_row = screen_.cursor_row;
  console_.cursor_column = screen_.cursor_column;
  present();
}

void ConsoleServices::wait_for_report_key() {
  present();
  // A request to end the run needs no key: the report goes on to its end at once.
  const std::uint64_t until = host_.clock.ticks() + kReportPauseTicks;
  while (host_.clock.ticks() < until) {
    if (host_.system.end_requested()) return;
    host_.keyboard.wait_for_input(host_.clock.until_next_tick());
  }
  if (host_.system.end_requested()) return;
  host_.keyboard.discard_waiting();
  host_.keyboard.read_key();
  host_.keyboard.discard_waiting();
}

}  // namespace hof
