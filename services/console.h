// The console and command services on which the run sequence stands, in four parts: the screen
// text (console_screen.h), the key wait (console_pause.h), the command run (console_command.h),
// and the run's life, here: the console set up before the run's first step, and put back at
// every end of the run (console.cc).
#pragma once

#include <cstdint>
#include <string_view>

#include "services/console_command.h"
#include "services/console_pause.h"
#include "services/console_screen.h"
#include "services/run_error.h"

namespace hof {

class ChannelTable;
class Display;
class Keyboard;
class TickClock;
class ProcessStarter;
class StandardStreams;
class SystemState;

// The seams that the console services stand on.
struct ConsoleHost {
  Display& display;
  Keyboard& keyboard;
  TickClock& clock;
  ProcessStarter& processes;
  StandardStreams& streams;
  SystemState& system;
};

class ConsoleServices {
 public:
  ConsoleServices(ConsoleHost host, ChannelTable& channels);

  // The run sequence's calls, each made by its part.
  void clear_screen() { screen_.clear_screen(); }
  void place_cursor(int row, int column, Place place) { screen_.place_cursor(row, column, place); }
  void show_line(std::string_view text) { screen_.show_line(text); }
  void show_text(std::string_view text) { screen_.show_text(text); }
  void pause_for_key(std::int32_t seconds) { pause_.pause_for_key(seconds); }
  void run_command(std::string_view command, Place place) { command_.run_command(command, place); }

  // Sets up the console state of the process, before the run's first step: notes where standard
  // output and input go, takes the terminal and the signals over, and sets the program's mode
  // from the display's size.
  void start_up();
  // Ends the run normally: every file closed (a fault of a close at the place), the console put
  // back, exit status 0.
  [[noreturn]] void end_run(Place place);
  // Ends the run on an EndRequest that cut short the entry point's call at the place: every
  // file closed (faults passed over), the console put back, the process ended as the request's
  // signal ends it.
  [[noreturn]] void end_on_request(Place place);
  // Puts the console back as every end of the run does: the cursor shown in the terminal's own
  // shape, the terminal's settings and signals given back.
  void restore_console();
  [[noreturn]] void exit_process(int status);

  // For the fault report: the screen text writes the report, the key wait asks for a key.
  ConsoleScreen& screen() { return screen_; }
  ConsolePause& pause() { return pause_; }
  const Console& console() const { return screen_.console(); }

 private:
  ConsoleHost host_;
  ChannelTable& channels_;
  ConsoleScreen screen_;
  ConsolePause pause_;
  ConsoleCommand command_;
};

}  // namespace hof
