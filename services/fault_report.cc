#include "services/fault_report.h"

#include <new>

#include "screen/control_codes.h"
#include "services/channel_table.h"
#include "services/console.h"

namespace hof {
namespace {

void write_report(ConsoleServices& console, const RunError& error) {
  std::string report(kLineEnd);
  report += report_line(error);
  report += kLineEnd;
  console.screen().write_standard_output(report);
  // Shown at once: closing the files may take a while.
  console.screen().present();
}

// Every file still open is closed, which writes out what waits in its buffer. A close that
// fails frees its channel and is reported in turn, at the place of the first fault, and the
// closing goes on with the files that remain.
void close_every_file(ConsoleServices& console, ChannelTable& channels, Place place) {
  channels.close_all_despite_faults(
      [&](const RunError& close_fault) { write_report(console, close_fault); }, place);
}

bool may_prompt(const ConsoleServices& console) {
  return !console.console().input_redirected && !console.console().output_redirected;
}

}  // namespace

std::string report_line(const RunError& error) {
  std::string line = error.text();
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += format_place(error.place());
  return line;
}

void report_fault(const RunError& error, ConsoleServices& console, ChannelTable& channels) {
  write_report(console, error);
  // The report stands: memory that runs out from here on (to draw the prompt, say) cuts the
  // rest short, and the fault is never reported a second time.
  try {
    close_every_file(console, channels, error.place());
    if (may_prompt(console)) {
      ConsoleScreen& screen = console.screen();
      screen.write_standard_output(kLineEnd);
      screen.write_standard_output(kKeyPrompt);
      console.pause().wait_for_report_key();
      screen.write_standard_output(kLineEnd);
    }
  } catch (const std::bad_alloc&) {
    channels.close_all_despite_faults([](const RunError&) {}, error.place());
  }
  console.restore_console();
  console.exit_process(kFaultExitStatus);
}

}  // namespace hof
