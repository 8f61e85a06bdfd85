// Tests of commands run through the command interpreter: the argument line, the interpreter's
// lookup, the console state around its run, its output, and the faults of a failed start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/argument_line.h"
#include "services/console.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

const std::vector<std::string> kTypeWords = {"/C", "type", "newhof.asc"};

std::string row_text(const CellScreen& screen, int row, int first, int count) {
  std::string text;
  for (int column = first; column < first + count; ++column) {
    text += static_cast<char>(screen.at(row, column).code);
  }
  return text;
}

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override { rig.console.start_up(); }

  // Runs the command and returns the fault it raised (0 for none).
  int fault_of(std::string_view command) {
    try {
      rig.console.run_command(command, kTestPlace);
    } catch (const RunError& error) {
      return error.number();
    }
    return 0;
  }

  FakeConsoleHost rig;
};

struct ArgumentCase {
  std::string command;
  std::string text;
};

// "/C", a blank and the command; an empty command gives an empty line.
TEST(BuildArgumentLine, SwitchBlankAndCommand) {
  const ArgumentCase cases[] = {
      {"type newhof.asc", "/C type newhof.asc"},
      {"x", "/C x"},
      {"", ""},
      {std::string(124, 'a'), "/C " + std::string(124, 'a')},
  };
  for (const ArgumentCase& c : cases) {
    EXPECT_EQ(build_argument_line(c.command), c.text) << c.command;
  }
}

// A command of 125 characters is fault 5 before anything is given back or started.
TEST_F(RunCommand, TooLongIsFaultFiveBeforeAnything) {
  const int presents = rig.display.present_count;
  EXPECT_EQ(fault_of(std::string(125, 'a')), kIllegalFunctionCall);
  EXPECT_TRUE(rig.processes.starts.empty());
  EXPECT_EQ(rig.system.calls(), std::vector<std::string>{"take_over"});
  EXPECT_EQ(rig.display.present_count, presents);
}

// A command of 124 characters runs, its words the interpreter's arguments.
TEST_F(RunCommand, LongestCommandRuns) {
  const std::string command = "type " + std::string(119, 'n');
  EXPECT_EQ(fault_of(command), 0);
  ASSERT_EQ(rig.processes.starts.size(), 1u);
  EXPECT_EQ(rig.processes.starts[0].arguments,
            (std::vector<std::string>{"/C", "type", std::string(119, 'n')}));
}

struct InterpreterCase {
  std::vector<std::string> environment;
  std::string path;
};

// The first string that begins with exactly "COMSPEC=" names the interpreter when it gives an
// absolute host path; else the default runs, as it does without one: a relative or DOS-style
// path would start a program of the bulletin's folder.
TEST(InterpreterLookup, FirstExactComspecWithAnAbsolutePath) {
  const std::string fallback = FakeProcessStarter{}.default_path;
  const InterpreterCase cases[] = {
      {{}, fallback},
      {{"PATH=/bin", "COMSPEC=/a/cmd", "COMSPEC=/b/cmd"}, "/a/cmd"},
      {{"comspec=/x/cmd"}, fallback},
      {{"COMSPECX=/x/cmd"}, fallback},
      {{"XCOMSPEC=/x/cmd"}, fallback},
      {{"COMSPEC"}, fallback},
      {{"COMSPEC=/odd path/cmd=x"}, "/odd path/cmd=x"},
      {{"COMSPEC=C:\\COMMAND.COM"}, fallback},
      {{"COMSPEC=COMMAND.COM"}, fallback},
      {{"COMSPEC=bin/cmd"}, fallback},
      {{"COMSPEC= /x/cmd"}, fallback},
      {{"COMSPEC="}, fallback},
      {{"COMSPEC=C:\\COMMAND.COM", "COMSPEC=/b/cmd"}, fallback},
  };
  for (const InterpreterCase& c : cases) {
    FakeConsoleHost rig;
    rig.processes.environment_strings = c.environment;
    rig.console.start_up();
    rig.console.run_command("type newhof.asc", kTestPlace);
    ASSERT_EQ(rig.processes.starts.size(), 1u);
    EXPECT_EQ(rig.processes.starts[0].path, c.path);
    EXPECT_EQ(rig.processes.starts[0].environment, c.environment);
    EXPECT_EQ(rig.processes.starts[0].arguments, kTypeWords);
  }
}

// The system's own handling applies while the interpreter runs, with an underline cursor shown
// at the console's cursor; afterwards the run's handling is back and the cursor hidden.
TEST_F(RunCommand, ConsoleGivenBackAroundTheRun) {
  rig.console.pause_for_key(1);
  rig.console.place_cursor(22, 5, kTestPlace);
  bool taken_over_while_running = true;
  CellScreen shown_while_running;
  rig.processes.while_running = [&] {
    taken_over_while_running = rig.system.taken_over();
    shown_while_running = rig.display.last_screen;
  };
  rig.console.run_command("type newhof.asc", kTestPlace);
  EXPECT_FALSE(taken_over_while_running);
  EXPECT_TRUE(shown_while_running.cursor_visible);
  EXPECT_EQ(shown_while_running.cursor_shape, CursorShape::underline);
  EXPECT_EQ(shown_while_running.cursor_row, 22);
  EXPECT_EQ(shown_while_running.cursor_column, 5);
  EXPECT_EQ(rig.system.calls(), (std::vector<std::string>{"take_over", "give_back", "take_over"}));
  EXPECT_FALSE(rig.display.last_screen.cursor_visible);
}

// On the console the output passes through the console driver onto the screen, which is drawn
// where the process starter finds the output at rest (a call with no bytes) and once the
// command has ended, not at each piece; the cursor stays where the driver left it.
TEST_F(RunCommand, OutputThroughTheDriver) {
  rig.processes.output_pieces = {"AB\r\n", "", "\x1b[1;33m", "C"};
  rig.console.place_cursor(22, 1, kTestPlace);
  rig.display.record_frames = true;
  rig.console.run_command("type newhof.ans", kTestPlace);
  ASSERT_TRUE(rig.processes.starts[0].had_sink);
  // Before the command (its cursor shown), at rest, and after it.
  ASSERT_EQ(rig.display.frames.size(), 3u);
  const CellScreen& at_rest = rig.display.frames[1].screen;
  EXPECT_EQ(row_text(at_rest, 22, 1, 3), "AB ");
  EXPECT_EQ(at_rest.at(23, 1).code, ' ') << "output drawn before it came";
  const CellScreen& shown = rig.display.last_screen;
  EXPECT_EQ(row_text(shown, 22, 1, 3), "AB ");
  EXPECT_EQ(shown.at(23, 1).code, 'C');
  EXPECT_EQ(shown.at(23, 1).attribute, 0x0E);
  EXPECT_EQ(rig.console.console().cursor_row(), 23);
  EXPECT_EQ(rig.console.console().cursor_column(), 2);
}

// A cursor behind the last column starts the command's output on the next row.
TEST_F(RunCommand, PendingWrapStartsANewRow) {
  rig.processes.output_pieces = {"Z"};
  rig.console.place_cursor(22, 1, kTestPlace);
  rig.console.show_text(std::string(80, 'x'));
  rig.console.run_command("type newhof.asc", kTestPlace);
  const CellScreen& shown = rig.display.last_screen;
  EXPECT_EQ(shown.at(22, 80).code, 'x');
  EXPECT_EQ(shown.at(23, 1).code, 'Z');
}

// With standard output redirected the interpreter writes to it directly; the screen stays.
TEST(RunCommandRedirected, OutputGoesStraightOut) {
  FakeConsoleHost rig;
  rig.streams.output_console = false;
  rig.processes.output_pieces = {"AB\r\n"};
  rig.console.start_up();
  rig.console.run_command("type newhof.asc", kTestPlace);
  ASSERT_EQ(rig.processes.starts.size(), 1u);
  EXPECT_FALSE(rig.processes.starts[0].had_sink);
  EXPECT_EQ(rig.processes.direct_output, "AB\r\n");
  EXPECT_EQ(row_text(rig.display.last_screen, 1, 1, 2), "  ");
  EXPECT_EQ(rig.console.console().cursor_row(), 1);
}

// A command that leaves the cursor on the last row: one line end scrolls the text window, and
// the cursor stands at column 1 of its bottom row.
TEST_F(RunCommand, LastRowGetsOneLineEnd) {
  rig.processes.output_pieces = {"1\r\n2\r\n3"};
  rig.console.place_cursor(23, 1, kTestPlace);
  rig.console.run_command("type newhof.asc", kTestPlace);
  const CellScreen& shown = rig.display.last_screen;
  EXPECT_EQ(rig.console.console().cursor_row(), 24);
  EXPECT_EQ(rig.console.console().cursor_column(), 1);
  EXPECT_EQ(shown.at(22, 1).code, '1');
  EXPECT_EQ(shown.at(23, 1).code, '2');
  EXPECT_EQ(shown.at(24, 1).code, ' ');
  EXPECT_EQ(shown.at(25, 1).code, '3');
  EXPECT_EQ(shown.cursor_row, 24);
  EXPECT_FALSE(shown.cursor_visible);
}

// After our own interpreter the terminal shows just the model, and is not drawn again in full;
// it is when keys were typed during the command (the terminal echoed them), when standard
// output is redirected (the command's errors reached the terminal), or when the environment
// names the interpreter (it may have written to the terminal itself).
TEST(RunCommandRepaint, OnlyWhereTheTerminalMayShowMore) {
  struct Case {
    std::string story;
    bool key_typed;
    bool redirected;
    std::string comspec;  // the environment's COMSPEC; none when empty
    bool repaint;
  };
  const Case cases[] = {
      {"our own interpreter, no key", false, false, "", false},
      {"a key typed during the command", true, false, "", true},
      {"standard output redirected", false, true, "", true},
      {"an interpreter named by COMSPEC", false, false, "/opt/shell", true},
      {"a DOS-style COMSPEC, not used", false, false, "C:\\COMMAND.COM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    FakeConsoleHost rig;
    rig.streams.output_console = !c.redirected;
    if (!c.comspec.empty()) rig.processes.environment_strings = {"COMSPEC=" + c.comspec};
    rig.console.start_up();
    rig.keyboard.type_at(0);  // a key typed ahead before the command changes nothing
    if (c.key_typed) rig.processes.while_running = [&] { rig.keyboard.type_at(0); };
    const int invalidations = rig.display.invalidate_count;
    rig.console.run_command("type newhof.asc", kTestPlace);
    EXPECT_EQ(rig.display.invalidate_count - invalidations, c.repaint ? 1 : 0);
  }
}

// The display's mode is its size at the start: a window resized during the command changes
// neither the model's size nor what it shows.
TEST_F(RunCommand, SizeChangeKeepsTheMode) {
  rig.processes.output_pieces = {"text"};
  rig.processes.while_running = [&] { rig.display.size_value = DisplaySize{40, 100}; };
  rig.console.run_command("type newhof.asc", kTestPlace);
  const Console& console = rig.console.console();
  EXPECT_EQ(console.rows(), 25);
  EXPECT_EQ(console.columns(), 80);
  EXPECT_EQ(console.window_bottom, 24);
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 5);
  EXPECT_EQ(row_text(rig.display.last_screen, 1, 1, 4), "text");
}

struct FailureCase {
  StartFailure failure;
  int fault;
};

// A failed start is fault 7 for too little memory and fault 5 otherwise, raised only after the
// console state is back; the exit status of a started interpreter is no fault.
TEST(RunCommandFailure, StartFailuresAreFaults) {
  const FailureCase cases[] = {
      {StartFailure::no_memory, kOutOfMemory},
      {StartFailure::other, kIllegalFunctionCall},
      {StartFailure::none, 0},
  };
  for (const FailureCase& c : cases) {
    FakeConsoleHost rig;
    rig.processes.failure = c.failure;
    rig.console.start_up();
    int fault = 0;
    try {
      rig.console.run_command("type newhof.asc", kTestPlace);
    } catch (const RunError& error) {
      fault = error.number();
    }
    EXPECT_EQ(fault, c.fault);
    EXPECT_TRUE(rig.system.taken_over());
    EXPECT_FALSE(rig.display.last_screen.cursor_visible);
  }
}

// A request to end the run while the interpreter runs ends the run once it is over, before a
// start failure could be reported.
TEST(RunCommandEndRequest, EndsTheRunAfterTheCommand) {
  for (const StartFailure failure : {StartFailure::none, StartFailure::other}) {
    FakeConsoleHost rig;
    rig.processes.failure = failure;
    rig.processes.while_running = [&] { rig.system.end_request = true; };
    rig.console.start_up();
    if (failure != StartFailure::none) rig.system.end_request = true;
    EXPECT_THROW(rig.console.run_command("type newhof.asc", kTestPlace), EndRequest);
  }
}

}  // namespace
}  // namespace hof
