// hofrepair: realigns the hall-of-fame bulletin in the current folder.
//
// The entry point answers --help and --version, or else sets the POSIX host up for the run,
// calls the run and hands a fault to the report. Everything else lives below it.
#include <new>

#include "app/command_line.h"
#include "app/posix_run.h"
#include "repair/call_sites.h"
#include "repair/run_repair.h"
#include "services/console.h"
#include "services/run_error.h"

int main(int argc, char** argv) {
  // Before anything of the run is made, so that an answer touches neither the terminal nor a
  // file.
  if (const auto answer = hof::command_line_answer(argc - 1, argv + 1)) {
    return hof::give_answer(*answer);
  }

  hof::PosixRun run;
  run.place = hof::site::kSettingUp;
  hof::end_terminate_for_want_of_memory(run);
  try {
    try {
      hof::set_up(run);
      run.place = hof::site::kRunning;
      hof::RunServices services{*run.channels, *run.console};
      hof::run_repair(services);
    } catch (const hof::EndRequest&) {
      // Noticed only by the services of a run that is set up.
      run.console->end_on_request(run.place);
    }
  } catch (const hof::RunError& error) {
    hof::report(error, run);
  } catch (const std::bad_alloc&) {
    hof::report(hof::RunError::fault(hof::kOutOfMemory, run.place), run);
  }
}
