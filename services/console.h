// The console and command services: the screen texts, the cursor, the pause that ends on a key
// or a time limit, commands run through the command interpreter, and the normal end of the run.
// They also set up the console state at the start and put it back at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/cell_screen.h"
#include "host/display.h"
#include "services/console_driver.h"
#include "services/run_error.h"

namespace hof {

class ChannelTable;
class Keyboard;
class TickClock;
class ProcessStarter;
class StandardStreams;
class SystemState;

inline constexpr std::uint8_t kTextAttribute = 7;
inline constexpr std::size_t kMaxCommandLength = 124;
inline constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";

// The screen state of the run.
struct Console {
  int rows = 25;
  int columns = 80;
  int window_top = 1;
  int window_bottom = 24;
  int cursor_row = 1;
  int cursor_column = 1;  // columns + 1 right after a character went into the last column
  std::uint8_t text_attribute = kTextAttribute;
  bool output_redirected = false;
  bool input_redirected = false;
  DisplaySize start_mode;  // the display's size at the start
  CursorShape start_cursor_shape = CursorShape::terminal_default;
  int redirected_column = 1;  // redirected output: 1 + characters written since the last line end
};

// Shared by the pause's waiting loop and its key and timer watching.
struct PauseState {
  bool waiting = false;
  bool limit_armed = false;
  std::uint32_t ticks_left = 0;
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

// The command interpreter's argument line: a count byte, the text, and a carriage return that
// the count does not include.
struct ArgumentLine {
  std::uint8_t count = 0;
  std::string text;
};

ArgumentLine build_argument_line(std::string_view command);

// The words of an argument line, split at blanks: the interpreter's arguments.
std::vector<std::string> argument_words(std::string_view text);

// The ticks of a time limit in seconds: seconds x 18 plus seconds / 5 rounded to the nearest
// whole number; 0 (no limit) for 0, negative values and 131,072 or more.
std::uint32_t pause_ticks(std::int32_t seconds);

class ConsoleServices {
 public:
  ConsoleServices(ConsoleHost host, ChannelTable& channels);

  // Sets up the console state of the process, before the run's first step.
  void start_up();

  void clear_screen();
  void place_cursor(int row, int column, const CallSite& site = CallSite::current());
  void show_line(std::string_view text);
  void show_text(std::string_view text);
  void pause_for_key(std::int32_t seconds);
  void run_command(std::string_view command, const CallSite& site = CallSite::current());
  [[noreturn]] void end_run();

  // For the fault report: bytes to standard output, through the console driver onto the screen
  // while standard output is the console, unchanged when it is redirected.
  void write_standard_output(std::string_view bytes);
  // The fault report's key prompt: waits a short fixed time, discards waiting keys, reads one
  // key without echo, discards again.
  void wait_for_report_key();
  // Puts the console back as the end of the run does (terminal settings, cursor, handlers).
  void put_back();
  [[noreturn]] void exit_process(int status);

  const Console& console() const { return console_; }
  const CellScreen& screen() const { return screen_; }
  const PauseState& pause_state() const { return pause_; }

 private:
  void line_end();
  void put_character(std::uint8_t code);
  void write_screen_text(std::string_view text);
  void write_redirected_text(std::string_view text);
  void present();
  void move_cursor(int row, int column);
  void scroll_window();
  void blank_screen();
  void set_mode(DisplaySize size);
  void end_if_requested();

  ConsoleHost host_;
  ChannelTable& channels_;
  Console console_;
  PauseState pause_;
  CellScreen screen_;
  ConsoleDriver driver_;
};

}  // namespace hof
