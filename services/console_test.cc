// Tests of the console's start-up, the normal end of the run, the put-back of the console state
// and the fault report's way to the console.
#include "services/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_console_host.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

struct SizeCase {
  std::optional<DisplaySize> told;
  DisplaySize used;
};

// The display's size, within 255 x 255 and 25 x 80 when it cannot tell, sets the console up,
// with a blank model and the cursor hidden at row 1, column 1.
TEST(StartUp, ConsoleFromTheDisplay) {
  const SizeCase cases[] = {
      {DisplaySize{25, 80}, {25, 80}}, {DisplaySize{50, 132}, {50, 132}},
      {std::nullopt, {25, 80}},        {DisplaySize{300, 400}, {255, 255}},
      {DisplaySize{1, 80}, {2, 80}},   {DisplaySize{0, 0}, {25, 80}},
  };
  for (const SizeCase& c : cases) {
    FakeConsoleHost rig;
    rig.display.size_value = c.told;
    rig.console.start_up();
    const Console& console = rig.console.console();
    EXPECT_EQ(console.rows(), c.used.rows);
    EXPECT_EQ(console.columns(), c.used.columns);
    EXPECT_EQ(console.window_top, 1);
    EXPECT_EQ(console.window_bottom, c.used.rows - 1);
    EXPECT_EQ(console.text_attribute, 7);
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 1);
    const CellScreen& screen = rig.console.console().screen;
    EXPECT_EQ(screen.rows, c.used.rows);
    EXPECT_EQ(screen.columns, c.used.columns);
    ASSERT_EQ(screen.cells.size(), static_cast<std::size_t>(c.used.rows * c.used.columns));
    EXPECT_EQ(screen.cells.front(), (Cell{' ', 7}));
    EXPECT_FALSE(screen.cursor_visible);
  }
}

// The system is taken over first, and each stream is asked once.
TEST(StartUp, TakesOverAndAsksTheStreamsOnce) {
  const bool flags[][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& [output_console, input_console] : flags) {
    FakeConsoleHost rig;
    rig.streams.output_console = output_console;
    rig.streams.input_console = input_console;
    rig.console.start_up();
    EXPECT_EQ(rig.system.calls(), std::vector<std::string>{"take_over"});
    EXPECT_EQ(rig.console.console().output_redirected, !output_console);
    EXPECT_EQ(rig.console.console().input_redirected, !input_console);
    EXPECT_EQ(rig.streams.output_asks, 1);
    EXPECT_EQ(rig.streams.input_asks, 1);
  }
}

class ConsoleLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { rig.console.start_up(); }
  FakeConsoleHost rig;
};

// The end closes every file, leaves the screen as it is with the cursor shown in the terminal's
// own shape, gives the system back and ends with status 0.
TEST_F(ConsoleLifecycle, EndRunClosesFilesAndKeepsTheScreen) {
  rig.console.clear_screen();
  rig.console.show_line("NEWHOF.ASC written");
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  rig.channels.write_line(2, "kept", kTestPlace);
  try {
    rig.console.end_run(kTestPlace);
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  EXPECT_FALSE(rig.channels.is_open(2));
  EXPECT_EQ(rig.files.contents("NEWHOF.ASC"), "kept\r\n");
  const std::vector<std::string>& calls = rig.system.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "give_back");
  EXPECT_EQ(calls.back(), "exit 0");
  const CellScreen& shown = rig.display.last_screen;
  EXPECT_EQ(shown.at(1, 1).code, 'N');
  EXPECT_TRUE(shown.cursor_visible);
  EXPECT_EQ(shown.cursor_shape, CursorShape::terminal_default);
  EXPECT_EQ(shown.cursor_row, 2);
  EXPECT_EQ(shown.cursor_column, 1);
}

// Ending on a request closes every file, a failed close or one cut short by the request not
// stopping the others, shows the cursor, and ends as the request's signal ends the process.
TEST_F(ConsoleLifecycle, EndOnRequestClosesEveryFileDespiteFaults) {
  rig.console.place_cursor(22, 1, kTestPlace);
  rig.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::close, FileRefusal::device_error);
  rig.files.refuse("FIFO.TXT", FakeFileSystem::Call::write, FileRefusal::interrupted);
  rig.files.add_file("FIFO.TXT", "");
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  rig.channels.write_line(2, "kept", kTestPlace);
  rig.channels.open_for_output(3, "fifo.txt", kTestPlace);
  rig.channels.write_line(3, "lost", kTestPlace);
  rig.channels.open_for_output(4, "NEWHOF.ANS", kTestPlace);
  rig.channels.write_line(4, "kept too", kTestPlace);
  try {
    rig.console.end_on_request(kTestPlace);
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 143);
  }
  for (int channel : {2, 3, 4}) EXPECT_FALSE(rig.channels.is_open(channel)) << channel;
  EXPECT_EQ(rig.files.contents("NEWHOF.ASC"), "kept\r\n");
  EXPECT_EQ(rig.files.contents("NEWHOF.ANS"), "kept too\r\n");
  EXPECT_EQ(rig.files.open_handle_count(), 0u);
  EXPECT_EQ(rig.system.calls().back(), "end on request");
  EXPECT_FALSE(rig.system.taken_over());
  EXPECT_TRUE(rig.display.last_screen.cursor_visible);
  EXPECT_EQ(rig.display.last_screen.cursor_row, 22);
}

// A close that fails at the end is a fault of the run, raised before anything is put back.
TEST_F(ConsoleLifecycle, EndRunCloseFaultIsRaised) {
  rig.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::close, FileRefusal::device_error);
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  EXPECT_THROW(rig.console.end_run(kTestPlace), RunError);
  EXPECT_EQ(rig.system.calls(), std::vector<std::string>{"take_over"});
}

// On the console the report's bytes pass through the console driver onto the screen, drawn at
// the next present.
TEST_F(ConsoleLifecycle, StandardOutputThroughTheDriver) {
  rig.console.place_cursor(22, 1, kTestPlace);
  rig.console.screen().write_standard_output("\r\nFile not found\r\n");
  rig.console.screen().present();
  const CellScreen& shown = rig.display.last_screen;
  EXPECT_EQ(shown.at(23, 1).code, 'F');
  EXPECT_EQ(shown.at(23, 14).code, 'd');
  EXPECT_EQ(rig.console.console().cursor_row(), 24);
  EXPECT_EQ(rig.console.console().cursor_column(), 1);
  EXPECT_TRUE(rig.streams.output.empty());
}

// Redirected, the report's bytes go to standard output unchanged and the screen stays blank.
TEST(ConsoleRedirected, StandardOutputUnchanged) {
  FakeConsoleHost rig;
  rig.streams.output_console = false;
  rig.console.start_up();
  rig.console.screen().write_standard_output("\r\nFile not found\x1b[2J");
  EXPECT_EQ(rig.streams.output, "\r\nFile not found\x1b[2J");
  EXPECT_EQ(rig.console.console().screen.at(2, 1).code, ' ');
}

// The key prompt waits a short while, throws away keys typed before and during that wait,
// reads one key and throws away what follows it.
TEST_F(ConsoleLifecycle, ReportKeyDiscardsReadsDiscards) {
  rig.keyboard.type_at(0);
  rig.keyboard.type_at(2);
  rig.keyboard.type_at(100, 3);
  rig.keyboard.type_at(100);
  rig.console.pause().wait_for_report_key();
  EXPECT_EQ(rig.keyboard.calls(), (std::vector<std::string>{"wait", "discard", "read", "discard"}));
  EXPECT_EQ(rig.clock.ticks(), 100u);
  EXPECT_EQ(rig.keyboard.keys_read(), 1);
  EXPECT_EQ(rig.keyboard.waiting_bytes(), 0u);
}

// A request to end the run skips the key prompt rather than waiting on it.
TEST_F(ConsoleLifecycle, ReportKeySkippedOnEndRequest) {
  rig.system.end_request = true;
  rig.console.pause().wait_for_report_key();
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
}

// While the run may not draw (it is stopped, or someone else has the terminal's foreground),
// the screen texts, a command's output and its bells change the model alone: nothing is
// presented and no bell rings, and the display is told to forget what the terminal shows, so
// that the first frame that may be drawn shows the whole screen.
TEST_F(ConsoleLifecycle, NothingDrawnWhileTheTerminalIsSomeoneElses) {
  rig.system.drawing_allowed = false;
  const int presents = rig.display.present_count;
  const int invalidations = rig.display.invalidate_count;
  rig.console.show_line("abc\x07");
  rig.processes.output_pieces = {"de\x07"};
  rig.console.run_command("type newhof.asc", kTestPlace);
  EXPECT_EQ(rig.display.present_count, presents);
  EXPECT_GT(rig.display.invalidate_count, invalidations);
  EXPECT_EQ(rig.display.bell_count, 0);
  EXPECT_EQ(rig.console.console().screen.at(1, 1).code, 'a');

  rig.system.drawing_allowed = true;
  rig.console.show_text("f");
  rig.console.screen().present();
  EXPECT_EQ(rig.display.present_count, presents + 1);
  EXPECT_EQ(rig.display.last_screen.at(1, 1).code, 'a');
  EXPECT_EQ(rig.display.bell_count, 0) << "a bell of the past rang late";
}

// A continue that waits is settled before the frame is asked for: here it brings the terminal
// back to the run, whose next frame is drawn at once; and one that takes the terminal away (a
// continue in the background) leaves the frame undrawn.
TEST_F(ConsoleLifecycle, ContinueSettledBeforeTheFrame) {
  rig.system.drawing_allowed = false;
  rig.system.continue_waiting = true;
  const int presents = rig.display.present_count;
  rig.console.show_text("a");
  rig.console.screen().present();
  EXPECT_EQ(rig.display.present_count, presents + 1);
  EXPECT_FALSE(rig.system.continue_waiting);

  rig.system.continue_waiting = true;
  rig.system.drawing_after_continue = false;
  rig.console.show_text("b");
  rig.console.screen().present();
  EXPECT_EQ(rig.display.present_count, presents + 1);
  EXPECT_FALSE(rig.system.continue_waiting);
}

}  // namespace
}  // namespace hof
