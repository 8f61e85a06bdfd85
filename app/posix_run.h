// The pieces of one run on the POSIX host, made in order, and the report of a fault that ends
// it, with the last ways out when memory runs short.
//
// A lack of memory that no service reports as its own fault (in the setting up, or for the
// screen of a large window) is fault 7, "Out of memory", at the place of the entry point's call
// that ran out: the setting up or the run. When even the report runs out of memory, or nothing
// is set up yet to report with, the report line goes to standard output as plain text; when
// not even the exception for the lack could be made, the text alone.
//
// The run keeps a reserve of memory that it never uses, given up as soon as a fault is to be
// reported: memory that ran out for the run's last step is then there for the report, so that
// a lack of memory is reported as any other fault is, drawn on the screen with its key prompt.
#pragma once

#include <memory>

#include "host/display.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/process_start.h"
#include "host/standard_streams.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "services/channel_table.h"
#include "services/console.h"
#include "services/run_error.h"

namespace hof {

struct PosixRun {
  std::unique_ptr<StandardStreams> streams;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<TickClock> clock;
  std::unique_ptr<ProcessStarter> processes;
  std::unique_ptr<SystemState> system;
  std::unique_ptr<ChannelTable> channels;
  std::unique_ptr<ConsoleServices> console;
  Place place;  // of the entry point's call that runs now: the setting up, then the run
  std::unique_ptr<char[]> report_reserve;  // given up for the fault report
};

// Makes every piece, standard streams first (so that a closed one is held before anything
// else opens a file), and sets the console up. Throws std::bad_alloc when memory runs short.
void set_up(PosixRun& run);

// From now on a std::terminate for want of memory ends the run with the fault's status.
void end_terminate_for_want_of_memory(PosixRun& run);

// Gives up the reserve, reports the fault and ends the process with the fault's exit status;
// when the report runs out of memory before its line is written, fault 7 as plain text.
[[noreturn]] void report(const RunError& error, PosixRun& run);

}  // namespace hof
