#include "services/fault_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/fake_console_host.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

constexpr Place kPlace{0x1A2B, 0x0C40};

// Runs the report on the rig and gives the exit status it ended with.
int report(FakeConsoleHost& rig, const RunError& error) {
  try {
    report_fault(error, rig.console, rig.channels);
  } catch (const ProcessEnded& ended) {
    return ended.status;
  }
  ADD_FAILURE() << "report_fault returned";
  return -1;
}

std::string screen_row(const CellScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns; ++column) {
    text += static_cast<char>(screen.at(row, column).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct LineCase {
  RunError error;
  std::string expected;
};

// The report line: the fault's text, the module with its two trailing blanks, and the place
// in upper-case hex.
TEST(FaultReportTest, ReportLineHasTheFixedForm) {
  const LineCase cases[] = {
      {RunError::fault(53, kPlace), "File not found in module PELDRA   at address 1A2B:0C40"},
      {RunError::fault(62, Place{0, 0xFFFF}),
       "Input past end of file in module PELDRA   at address 0000:FFFF"},
      {RunError::fault(70, Place{0xFFFF, 0}),
       "Permission denied in module PELDRA   at address FFFF:0000"},
      {RunError::fault(13, Place{0x00EF, 0xCD01}),
       "Type mismatch in module PELDRA   at address 00EF:CD01"},
      {RunError::fault(6, Place{0x0009, 0x0A0B}),
       "Overflow in module PELDRA   at address 0009:0A0B"},
      {RunError::fault(7, kPlace), "Out of memory in module PELDRA   at address 1A2B:0C40"},
      {RunError::fault(9, kPlace),
       "Subscript out of range in module PELDRA   at address 1A2B:0C40"},
      {RunError::fault(99, kPlace), "Unprintable error in module PELDRA   at address 1A2B:0C40"},
  };
  for (const auto& [error, expected] : cases) {
    EXPECT_EQ(report_line(error), expected);
  }
}

// With standard output redirected the report goes there byte for byte, with no key prompt.
TEST(FaultReportTest, RedirectedOutputGetsTheReportAndNoPrompt) {
  FakeConsoleHost rig;
  rig.streams.output_console = false;
  rig.console.start_up();

  EXPECT_EQ(report(rig, RunError::fault(kFileNotFound, kPlace)), kFaultExitStatus);
  EXPECT_EQ(rig.streams.output, "\r\nFile not found in module PELDRA   at address 1A2B:0C40\r\n");
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
  EXPECT_FALSE(rig.system.taken_over());
}

// On the console the report is drawn on the screen and the operator is asked for a key, which
// is read between two discards of waiting keys.
TEST(FaultReportTest, ConsoleGetsTheReportAndTheKeyPrompt) {
  FakeConsoleHost rig;
  rig.console.start_up();

  EXPECT_EQ(report(rig, RunError::fault(kFileNotFound, kPlace)), kFaultExitStatus);
  EXPECT_EQ(rig.streams.output, "");
  const CellScreen& screen = rig.console.console().screen;
  EXPECT_EQ(screen_row(screen, 2), "File not found in module PELDRA   at address 1A2B:0C40");
  EXPECT_EQ(screen_row(screen, 3), "");
  EXPECT_EQ(screen_row(screen, 4), "Hit any key to return to system");
  // After the key the line is ended: whatever the shell writes next starts on a row of its own.
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(rig.keyboard.keys_read(), 1);
  const auto& calls = rig.keyboard.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "discard");
  EXPECT_EQ(calls[calls.size() - 2], "read");
  EXPECT_EQ(calls[calls.size() - 1], "discard");
  EXPECT_FALSE(rig.system.taken_over());
}

// No key prompt when standard input is redirected.
TEST(FaultReportTest, NoPromptForRedirectedInput) {
  FakeConsoleHost rig;
  rig.streams.input_console = false;
  rig.console.start_up();
  EXPECT_EQ(report(rig, RunError::fault(kFileNotFound, kPlace)), kFaultExitStatus);
  EXPECT_EQ(rig.keyboard.keys_read(), 0);
}

// The files still open are closed, which writes out what waited in their buffers.
TEST(FaultReportTest, OpenFilesAreWrittenOutAndClosed) {
  FakeConsoleHost rig;
  rig.streams.output_console = false;
  rig.console.start_up();
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  rig.channels.write_line(2, "title", kTestPlace);

  EXPECT_EQ(report(rig, RunError::fault(kIllegalFunctionCall, kPlace)), kFaultExitStatus);
  EXPECT_EQ(rig.files.contents("NEWHOF.ASC"), "title\r\n");
  EXPECT_FALSE(rig.channels.is_open(2));
  EXPECT_EQ(rig.files.open_handle_count(), 0u);
}

// A close that fails is reported in turn at the first fault's place; the other file is still
// closed complete, and the run ends once, with one key prompt.
TEST(FaultReportTest, FailedCloseIsReportedInTurnAndClosingGoesOn) {
  FakeConsoleHost rig;
  rig.console.start_up();
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  rig.channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  rig.channels.write_line(2, "plain", kTestPlace);
  rig.channels.write_line(3, "colour", kTestPlace);
  rig.files.set_capacity(7);  // room for one of the two files only

  EXPECT_EQ(report(rig, RunError::fault(kInputPastEndOfFile, kPlace)), kFaultExitStatus);
  const CellScreen& screen = rig.console.console().screen;
  EXPECT_EQ(screen_row(screen, 2),
            "Input past end of file in module PELDRA   at address 1A2B:0C40");
  EXPECT_EQ(screen_row(screen, 4), "Disk full in module PELDRA   at address 1A2B:0C40");
  EXPECT_EQ(screen_row(screen, 6), "Hit any key to return to system");
  EXPECT_EQ(rig.keyboard.keys_read(), 1);
  EXPECT_FALSE(rig.channels.is_open(2));
  EXPECT_FALSE(rig.channels.is_open(3));
  EXPECT_EQ(rig.files.open_handle_count(), 0u);
  const auto plain = rig.files.contents("NEWHOF.ASC");
  const auto colour = rig.files.contents("NEWHOF.ANS");
  EXPECT_TRUE((plain == "plain\r\n") != (colour == "colour\r\n"));
}

// A failing disk that refuses the cut of a new file, as the first block is written out, and
// every write after it: the fault is reported once, the closing writes nothing to that file
// (its old bytes stay) and closes the other one complete.
TEST(FaultReportTest, FileWhoseCutFailedIsNotWrittenAtTheClosing) {
  FakeConsoleHost rig;
  rig.console.start_up();
  const std::string old_bytes(700, 'o');
  rig.files.add_file("NEWHOF.ASC", old_bytes);
  rig.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::cut, FileRefusal::device_error);
  rig.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::write, FileRefusal::device_error);
  rig.channels.open_for_output(2, "newhof.asc", kTestPlace);
  rig.channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  std::optional<RunError> fault;
  for (int line = 0; line < 20 && !fault; ++line) {
    rig.channels.write_line(3, "colour", kTestPlace);
    try {
      rig.channels.write_line(2, std::string(98, 'x'), kTestPlace);
    } catch (const RunError& error) {
      fault = error;
    }
  }
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->number(), kDeviceIoError);

  EXPECT_EQ(report(rig, *fault), kFaultExitStatus);
  const CellScreen& screen = rig.console.console().screen;
  EXPECT_EQ(screen_row(screen, 2).substr(0, 16), "Device I/O error");
  EXPECT_EQ(screen_row(screen, 4), "Hit any key to return to system");
  EXPECT_EQ(rig.files.contents("NEWHOF.ASC"), old_bytes);
  std::string colour;
  for (int line = 0; line < 6; ++line) colour += "colour\r\n";
  EXPECT_EQ(rig.files.contents("NEWHOF.ANS"), colour);
  EXPECT_EQ(rig.files.open_handle_count(), 0u);
}

}  // namespace
}  // namespace hof
