// hofrepair: realigns the hall-of-fame bulletin in the current folder.
//
// The entry point answers --help and --version, or else wires the POSIX host to the services,
// calls the run and hands a fault to the report. Everything else lives below it.
//
// A lack of memory that no service reports as its own fault (in the setting up, or for the
// screen of a large window) is fault 7, "Out of memory", at the place of the entry point's call
// that ran out: the setting up or the run. When even the report runs out of memory, or nothing
// is set up yet to report with, the report line goes to standard output as plain text; when
// not even the exception for the lack could be made, the text alone.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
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
#include "screen/control_codes.h"
#include "services/console.h"
#include "services/fault_report.h"
#include "services/line_file.h"
#include "services/run_error.h"

namespace {

struct Run {
  std::unique_ptr<hof::StandardStreams> streams;
  std::unique_ptr<hof::FileSystem> files;
  std::unique_ptr<hof::Display> display;
  std::unique_ptr<hof::Keyboard> keyboard;
  std::unique_ptr<hof::TickClock> clock;
  std::unique_ptr<hof::ProcessStarter> processes;
  std::unique_ptr<hof::SystemState> system;
  std::unique_ptr<hof::ChannelTable> channels;
  std::unique_ptr<hof::ConsoleServices> console;
  hof::Place place;  // of the call that runs now: the setting up, then the run
};

Run* g_run = nullptr;  // for the end that std::terminate comes to
std::terminate_handler g_runtime_terminate = nullptr;

// Ends the process with the fault's exit status, the terminal given back as far as it was
// taken.
[[noreturn]] void end_with_fault_status(Run& run) {
  if (run.system != nullptr) run.system->exit_process(hof::kFaultExitStatus);
  std::fflush(nullptr);
  std::exit(hof::kFaultExitStatus);
}

// The last way out of a faulted run: the report line alone as plain text, the console put back
// as far as there is memory for it.
[[noreturn]] void report_plainly(const hof::RunError& error, Run& run) {
  std::fputs(hof::kLineEnd.data(), stdout);
  try {
    std::fputs(hof::report_line(error).c_str(), stdout);
  } catch (const std::bad_alloc&) {
    std::fputs(error.text().c_str(), stdout);
  }
  std::fputs(hof::kLineEnd.data(), stdout);
  try {
    if (run.console != nullptr) run.console->restore_console();
  } catch (const std::bad_alloc&) {
  }
  end_with_fault_status(run);
}

[[noreturn]] void report(const hof::RunError& error, Run& run) {
  if (run.console != nullptr) {
    try {
      hof::report_fault(error, *run.console, *run.channels);
    } catch (const std::bad_alloc&) {
    }
  }
  report_plainly(hof::RunError::fault(hof::kOutOfMemory, run.place), run);
}

// std::terminate without an exception: the runtime had no memory even for the exception of a
// lack of memory. Nothing that needs memory can run any more. Any other way here is the
// runtime's own, a crash.
[[noreturn]] void on_terminate() {
  if (std::current_exception() == nullptr && g_run != nullptr) {
    std::fputs("\r\nOut of memory\r\n", stdout);
    end_with_fault_status(*g_run);
  }
  if (g_runtime_terminate != nullptr) g_runtime_terminate();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything of the run is made, so that an answer touches neither the terminal nor a
  // file.
  if (const auto answer = hof::command_line_answer(argc - 1, argv + 1)) {
    return hof::give_answer(*answer);
  }

  Run run;
  run.place = hof::place_of(hof::CallSite::current());
  g_run = &run;
  g_runtime_terminate = std::set_terminate(on_terminate);
  try {
    try {
      // First, so that a closed standard stream is held before anything else opens a file.
      run.streams = hof::make_posix_standard_streams();
      run.files = hof::make_posix_file_system();
      run.display = hof::make_posix_display();
      run.keyboard = hof::make_posix_keyboard();
      run.clock = hof::make_posix_tick_clock();
      run.processes = hof::make_posix_process_starter();
      run.system = hof::make_posix_system_state();
      run.channels = std::make_unique<hof::ChannelTable>(*run.files);
      run.console = std::make_unique<hof::ConsoleServices>(
          hof::ConsoleHost{*run.display, *run.keyboard, *run.clock, *run.processes, *run.streams,
                           *run.system},
          *run.channels);
      run.console->start_up();
      run.place = hof::place_of(hof::CallSite::current());
      hof::RunServices services{*run.channels, *run.console};
      hof::run_repair(services);
    } catch (const hof::EndRequest&) {
      // Noticed only by the services of a run that is set up.
      run.console->end_on_request();
    }
  } catch (const hof::RunError& error) {
    report(error, run);
  } catch (const std::bad_alloc&) {
    report(hof::RunError::fault(hof::kOutOfMemory, run.place), run);
  }
}
