// hofrepair: realigns the hall-of-fame bulletin in the current folder.
//
// The entry point answers --help and --version, or else wires the POSIX host to the services,
// calls the run and hands a fault to the report. Everything else lives below it.
#include <new>

#include "app/command_line.h"
#include "host/display.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/process_start.h"
#include "host/standard_streams.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "repair/run_repair.h"
#include "services/console.h"
#include "services/fault_report.h"
#include "services/line_file.h"
#include "services/run_error.h"

int main(int argc, char** argv) {
  // Before anything of the run is made, so that an answer touches neither the terminal nor a
  // file.
  if (const auto answer = hof::command_line_answer(argc - 1, argv + 1)) {
    return hof::give_answer(*answer);
  }

  // First, so that a closed standard stream is held before anything else opens a file.
  auto streams = hof::make_posix_standard_streams();
  auto files = hof::make_posix_file_system();
  auto display = hof::make_posix_display();
  auto keyboard = hof::make_posix_keyboard();
  auto clock = hof::make_posix_tick_clock();
  auto processes = hof::make_posix_process_starter();
  auto system = hof::make_posix_system_state();

  hof::ChannelTable channels(*files);
  hof::ConsoleServices console({*display, *keyboard, *clock, *processes, *streams, *system},
                               channels);
  console.start_up();
  hof::RunServices services{channels, console};
  try {
    hof::run_repair(services);
  } catch (const hof::RunError& error) {
    hof::report_fault(error, console, channels);
  } catch (const hof::EndRequest&) {
    console.end_on_request();
  }
}
