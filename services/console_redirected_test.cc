// Tests of the console services' way to a redirected standard output that is a terminal: the
// console's text for the screen texts, the fault report and a command's output, while files and
// pipes keep every byte.
#include <gtest/gtest.h>

#include <string>

#include "services/console.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/test_place.h"
#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// A redirected standard output that is a terminal gets the console's text: the screen texts,
// the fault report's bytes and a command's output (taken through a sink for it); one that is a
// file or a pipe gets every byte as it is, and the command writes to it directly.
TEST(ConsoleTextOnARedirectedTerminal, EveryWayToStandardOutput) {
  const std::string hostile = "\x1b]52;c;SGk=\x07\x1b[31mRed\x1b[0m\r\n";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    FakeConsoleHost rig;
    rig.streams.output_console = false;
    rig.streams.output_terminal = terminal;
    rig.processes.output_pieces = {hostile.substr(0, 7), hostile.substr(7)};
    rig.console.start_up();
    rig.console.show_line("Press\x1b[2J");
    rig.console.run_command("type newhof.ans", kTestPlace);
    rig.console.screen().write_standard_output("\r\nFile not found\r\n");
    ASSERT_EQ(rig.processes.starts.size(), 1u);
    EXPECT_EQ(rig.processes.starts[0].had_sink, terminal);
    if (terminal) {
      EXPECT_EQ(visible(rig.streams.output), visible("Press\r\nRed\r\n\r\nFile not found\r\n"));
      EXPECT_GT(rig.streams.text_writes, 0);
    } else {
      EXPECT_EQ(visible(rig.streams.output), visible("Press\x1b[2J\r\n\r\nFile not found\r\n"));
      EXPECT_EQ(visible(rig.processes.direct_output), visible(hostile));
      EXPECT_EQ(rig.streams.text_writes, 0);
    }
  }
}

// The console itself is drawn on as before: the screen texts go into the cells, not to the
// terminal that standard output is.
TEST(ConsoleTextOnARedirectedTerminal, NotForTheConsole) {
  FakeConsoleHost rig;
  rig.streams.output_console = true;
  rig.streams.output_terminal = true;
  rig.console.start_up();
  rig.console.show_line("abc");
  EXPECT_EQ(rig.streams.output, "");
  EXPECT_EQ(rig.console.console().screen.at(1, 1).code, 'a');
}

}  // namespace
}  // namespace hof
