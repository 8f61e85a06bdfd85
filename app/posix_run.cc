#include "app/posix_run.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "screen/control_codes.h"
#include "services/fault_report.h"

namespace hof {
namespace {

PosixRun* g_run = nullptr;  // for the end that std::terminate comes to
std::terminate_handler g_runtime_terminate = nullptr;

// Ends the process with the fault's exit status, the terminal given back as far as it was
// taken.
[[noreturn]] void end_with_fault_status(PosixRun& run) {
  if (run.system != nullptr) run.system->exit_process(kFaultExitStatus);
  std::fflush(nullptr);
  std::exit(kFaultExitStatus);
}

// The last way out of a faulted run: the report line alone as plain text, the console put back
// as far as there is memory for it.
[[noreturn]] void report_plainly(const RunError& error, PosixRun& run) {
  std::fputs(kLineEnd.data(), stdout);
  try {
    std::fputs(report_line(error).c_str(), stdout);
  } catch (const std::bad_alloc&) {
    std::fputs(error.text().c_str(), stdout);
  }
  std::fputs(kLineEnd.data(), stdout);
  try {
    if (run.console != nullptr) run.console->restore_console();
  } catch (const std::bad_alloc&) {
  }
  end_with_fault_status(run);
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

// The reserve for the report: enough for a few frames of the display's size and the texts.
std::size_t report_reserve_size(DisplaySize size) {
  constexpr std::size_t kBytesPerCell = 16;
  constexpr std::size_t kTexts = 64 * 1024;
  return kTexts + static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(size.columns) *
                      kBytesPerCell;
}

}  // namespace

void set_up(PosixRun& run) {
  run.streams = make_posix_standard_streams();
  run.files = make_posix_file_system();
  run.display = make_posix_display();
  run.keyboard = make_posix_keyboard();
  run.clock = make_posix_tick_clock();
  run.processes = make_posix_process_starter();
  run.system = make_posix_system_state();
  run.channels = std::make_unique<ChannelTable>(*run.files);
  run.console =
      std::make_unique<ConsoleServices>(ConsoleHost{*run.display, *run.keyboard, *run.clock,
                                                    *run.processes, *run.streams, *run.system},
                                        *run.channels);
  run.console->start_up();
  const Console& console = run.console->console();
  run.report_reserve = std::make_unique_for_overwrite<char[]>(
      report_reserve_size(DisplaySize{console.rows(), console.columns()}));
}

void end_terminate_for_want_of_memory(PosixRun& run) {
  g_run = &run;
  g_runtime_terminate = std::set_terminate(on_terminate);
}

void report(const RunError& error, PosixRun& run) {
  run.report_reserve.reset();
  if (run.console != nullptr) {
    try {
      report_fault(error, *run.console, *run.channels);
    } catch (const std::bad_alloc&) {
    }
  }
  report_plainly(RunError::fault(kOutOfMemory, run.place), run);
}

}  // namespace hof
