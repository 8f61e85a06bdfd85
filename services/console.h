// The console and command services: the screen texts, the cursor, the pause that ends on a key
// or a time limit, commands run through the command interpreter, and the normal end of the run.
// They also set up the console state at the start and put it back at the end.
//
// The operations of ConsoleServices live in the files named after their part: console.cc (the
// start-up and the end), console_screen.cc, console_pause.cc, console_command.cc and
// console_report.cc (the fault report's way to the console).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/display.h"
#include "screen/cell_screen.h"
#include "screen/console_driver.h"
#include "screen/console_text.h"
#include "services/run_error.h"

namespace hof {

class ChannelTable;
class Keyboard;
class TickClock;
class ProcessStarter;
class StandardStreams;
class SystemState;

inline constexpr std::size_t kMaxCommandLength = 124;
// The system's interpreter in the root of the current drive. This host has none and never
// starts it: its own hofcmd stands in (ProcessStarter::default_interpreter).
inline constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";

// The screen state of the run. The display's size and the cursor are those of the cell model,
// which keeps them once.
struct Console {
  CellScreen screen;  // the display's cells, its size and its cursor
  int window_top = 1;
  int window_bottom = DisplaySize{}.rows - 1;
  std::uint8_t text_attribute = kDefaultAttribute;
  bool output_redirected = false;
  bool input_redirected = false;
  // Redirected standard output is a terminal all the same (another one, or the operator's in a
  // run without a controlling terminal): it gets the console's text, never raw bytes.
  bool redirected_to_terminal = false;
  // The display's mode and cursor shape at the start, for the end of the run to set again. No
  // command changes the mode on this host, so start_mode is never set again; a terminal cannot
  // tell its cursor shape, so the start shape is the terminal's own.
  DisplaySize start_mode;  // the display's size at the start
  CursorShape start_cursor_shape = CursorShape::terminal_default;
  int redirected_column = 1;  // redirected output: 1 + characters written since the last line end

  int rows() const { return screen.rows; }
  int columns() const { return screen.columns; }
  int cursor_row() const { return screen.cursor_row; }
  // columns + 1 right after a character went into the last column (a pending wrap)
  int cursor_column() const { return screen.cursor_column; }
};

// Shared by the pause's waiting loop and its key and timer watching.
struct PauseState {
  bool waiting = false;
  bool limit_armed = false;
  std::uint32_t ticks_left = 0;
  // Whether the key and timer handlers are in place, as a command takes them out and puts them
  // back. This host watches keys and ticks in the waiting loop itself, so nothing acts on them.
  bool timer_in_place = false;
  bool key_handler_in_place = false;
};

// The seams that the console services stand on.
struct ConsoleHost {
  Display& display;
  Keyboard& keyboard;
  TickClock& clock;
  ProcessStarter& processes;
  StandardStreams& streams;
  SystemState& system;
};

// The ticks of a time limit in seconds: seconds x 18 plus seconds / 5 rounded to the nearest
// whole number; 0 (no limit) for 0, negative values and 131,072 or more.
std::uint32_t pause_ticks(std::int32_t seconds);

class ConsoleServices {
 public:
  ConsoleServices(ConsoleHost host, ChannelTable& channels);

  // console.cc: sets up the console state of the process, before the run's first step; ends
  // the run normally; ends it on an EndRequest (every file closed, faults passed over, the
  // console put back, the process ended as the request's signal ends it); puts the console back
  // as the end of the run does (terminal settings, cursor, handlers); ends the process.
  void start_up();
  [[noreturn]] void end_run();
  [[noreturn]] void end_on_request();
  void restore_console();
  [[noreturn]] void exit_process(int status);

  // console_screen.cc
  void clear_screen();
  void place_cursor(int row, int column, const CallSite& site = CallSite::current());
  void show_line(std::string_view text);
  void show_text(std::string_view text);

  // console_pause.cc
  void pause_for_key(std::int32_t seconds);

  // console_command.cc
  void run_command(std::string_view command, const CallSite& site = CallSite::current());

  // console_report.cc, for the fault report: bytes to standard output, through the console
  // driver onto the screen while standard output is the console, unchanged when it is
  // redirected (as the console's text onto a terminal); and the key prompt, which waits a short
  // fixed time, discards waiting keys, reads one key without echo and discards again.
  void write_standard_output(std::string_view bytes);
  void wait_for_report_key();

  const Console& console() const { return console_; }

 private:
  // console.cc; present shows the screen while the run may draw on the terminal, ring_bell
  // sounds the bell then; feed_driver interprets bytes of standard output onto the screen and
  // shows them; write_redirected writes bytes to a redirected standard output, as the console's
  // text when it is a terminal; end_if_requested throws EndRequest once a request to end the
  // run has arrived.
  void set_mode(DisplaySize size);
  void present();
  void ring_bell();
  void feed_driver(std::string_view bytes);
  void write_redirected(std::string_view bytes);
  void end_if_requested();

  // console_screen.cc
  void line_end();
  void put_character(std::uint8_t code);
  void write_screen_text(std::string_view text);
  void write_redirected_text(std::string_view text);
  void move_cursor(int row, int column);
  void scroll_window();
  void blank_screen();

  ConsoleHost host_;
  ChannelTable& channels_;
  Console console_;
  PauseState pause_;
  ConsoleDriver driver_;
  ConsoleText redirected_text_;  // for a redirected standard output that is a terminal
};

}  // namespace hof
