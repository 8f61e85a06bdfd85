// The fault report's way to the console: its bytes through the console driver, and its key
// prompt.
#include "host/keyboard.h"
#include "host/standard_streams.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "services/console.h"

namespace hof {
namespace {

// The fault report's short fixed pause before its key prompt reads: about a quarter second.
constexpr std::uint64_t kReportPauseTicks = 5;

}  // namespace

void ConsoleServices::write_standard_output(std::string_view bytes) {
  if (console_.output_redirected) {
    write_redirected(bytes);
    return;
  }
  // The console driver has no pending wrap: a cursor behind the last column starts a new row.
  if (console_.cursor_column() > console_.columns()) line_end();
  feed_driver(bytes);
}

void ConsoleServices::wait_for_report_key() {
  present();
  // A request to end the run needs no key: the report goes on to its end at once.
  const std::uint64_t until = host_.clock.ticks() + kReportPauseTicks;
  while (host_.clock.ticks() < until) {
    if (host_.system.end_requested()) return;
    host_.keyboard.wait_for_input(host_.clock.until_next_tick());
  }
  if (host_.system.end_requested()) return;
  host_.keyboard.discard_waiting();
  host_.keyboard.read_key();
  host_.keyboard.discard_waiting();
}

}  // namespace hof
