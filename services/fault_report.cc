#include "services/fault_report.h"

#include "screen/control_codes.h"
#include "services/console.h"
#include "services/channel_table.h"

namespace hof {
namespace {

void write_report(ConsoleServices& console, const RunError& error) {
  std::string report(kLineEnd);
  report += report_line(error);
  report += kLineEnd;
  console.write_standard_output(report);
}

// Every file still open is closed, which writes out what waits in its buffer. A close that
// fails frees its channel and is reported in turn, at the place of the first fault, and the
// closing goes on with the files that remain. Returns the fault reported last.
RunError close_every_file(ConsoleServices& console, ChannelTable& channels, RunError reported) {
  const Place place = reported.place();
  channels.close_all_despite_faults([&](const RunError& close_fault) {
    reported = close_fault.kind() == FaultKind::fault ? RunError::fault(close_fault.number(), place)
                                                      : close_fault;
    write_report(console, reported);
  });
  return reported;
}

bool may_prompt(const ConsoleServices& console, const RunError& error) {
  return error.kind() == FaultKind::fault && !console.console().input_redirected &&
         !console.console().output_redirected;
}

}  // namespace

std::string report_line(const RunError& error) {
  std::string line = error.text();
  if (error.kind() == FaultKind::fault) {
    line += " in ";
    line += "module ";
    line += kModuleName;
    line += " at address ";
    line += format_place(error.place());
  }
  return line;
}

void report_fault(const RunError& error, ConsoleServices& console, ChannelTable& channels) {
  write_report(console, error);
  const RunError last = close_every_file(console, channels, error);
  if (may_prompt(console, last)) {
    console.write_standard_output(kLineEnd);
    console.write_standard_output(kKeyPrompt);
    console.wait_for_report_key();
    console.write_standard_output(kLineEnd);
  }
  console.restore_console();
  console.exit_process(kFaultExitStatus);
}

}  // namespace hof
