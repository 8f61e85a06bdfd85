#include "repair/run_repair.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "repair/call_sites.h"
#include "services/line_file.h"
#include "services/run_error.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/files.h"
#include "tests/support/information_screen.h"
#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

const auto& kInformationRows = kExpectedInformationScreen;

constexpr std::uint64_t kPauseTicks = 181982;  // 9999 seconds of timer ticks

std::string fixture(const std::string& name, const std::string& file) {
  return read_fixture(std::string(HOF_FIXTURES) + "/" + name + "/" + file);
}

// The text of a screen row without its trailing blanks.
std::string row_text(const CellScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns; ++column) {
    text += static_cast<char>(screen.at(row, column).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Empty when both are equal; otherwise the first differing line of both, ESC shown as "\e".
std::string first_difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const auto want = split_lines(expected);
  const auto got = split_lines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<missing>";
    const std::string g = i < got.size() ? got[i] : "<missing>";
    if (w != g) {
      return "line " + std::to_string(i + 1) + "\n  expected: " + visible(w) +
             "\n  actual:   " + visible(g);
    }
  }
  return "the files differ in their line ends";
}

struct RunOutcome {
  std::optional<int> exit_status;  // set when the run ended through the end of the process
  int fault = 0;                   // set when a fault left the run
  Place place;                     // the fault's
  CellScreen first_pause_screen;   // the screen while the first pause waits
  CellScreen second_pause_screen;  // the screen while the second pause waits
  std::vector<int> handles_open_during_commands;
};

// A whole run on the fakes: the bulletin as ZUZAVU.VUZ (none if nullopt), a key in each pause.
RunOutcome run_on(FakeConsoleHost& host, const std::optional<std::string>& bulletin,
                  bool press_keys = true) {
  if (bulletin) host.files.add_file("ZUZAVU.VUZ", *bulletin);
  RunOutcome outcome;
  host.keyboard.at_tick(5, [&] { outcome.first_pause_screen = host.console.console().screen; });
  host.keyboard.at_tick(20, [&] { outcome.second_pause_screen = host.console.console().screen; });
  if (press_keys) {
    host.keyboard.type_at(10);
    host.keyboard.type_at(30);
  }
  host.processes.while_running = [&] {
    outcome.handles_open_during_commands.push_back(
        static_cast<int>(host.files.open_handle_count()));
  };
  host.console.start_up();
  RunServices services{host.channels, host.console};
  try {
    run_repair(services);
  } catch (const ProcessEnded& ended) {
    outcome.exit_status = ended.status;
  } catch (const RunError& error) {
    outcome.fault = error.number();
    outcome.place = error.place();
  }
  return outcome;
}

struct GoldenRun {
  std::string fixture;   // the folder of the expected NEWHOF.ASC and NEWHOF.ANS
  std::string bulletin;  // the bulletin that the run reads
};

// Each golden bulletin gives exactly the expected plain and colour files; the example's bulletin
// is the one shipped in the examples folder.
TEST(RunRepairTest, GoldenBulletinsGiveTheExpectedFiles) {
  const GoldenRun runs[] = {
      {"example", read_fixture(std::string(HOF_EXAMPLES) + "/ZUZAVU.VUZ")},
      {"two_lines", fixture("two_lines", "ZUZAVU.VUZ")},
      {"fifty_entries", fixture("fifty_entries", "ZUZAVU.VUZ")},
      {"cr_line_ends", fixture("cr_line_ends", "ZUZAVU.VUZ")},
      {"ctrl_z_and_nul", fixture("ctrl_z_and_nul", "ZUZAVU.VUZ")},
  };
  for (const auto& [name, bulletin] : runs) {
    SCOPED_TRACE(name);
    FakeConsoleHost host;
    const RunOutcome outcome = run_on(host, bulletin);
    ASSERT_EQ(outcome.fault, 0);
    EXPECT_EQ(outcome.exit_status, 0);
    for (const std::string file : {"NEWHOF.ASC", "NEWHOF.ANS"}) {
      const std::string difference =
          first_difference(fixture(name, file), host.files.contents(file).value_or(""));
      EXPECT_TRUE(difference.empty()) << file << " differs at " << difference;
    }
    EXPECT_EQ(host.files.contents("ZUZAVU.VUZ"), bulletin);
  }
}

// The information screen fills rows 1 to 17 with the prompt on row 22; the second prompt stands
// on row 23 with the cursor behind it.
TEST(RunRepairTest, ShowsTheInformationScreenAndBothPrompts) {
  FakeConsoleHost host;
  const RunOutcome outcome = run_on(host, fixture("example", "ZUZAVU.VUZ"));
  ASSERT_EQ(outcome.exit_status, 0);

  const CellScreen& first = outcome.first_pause_screen;
  for (int row = 1; row <= 17; ++row) {
    // Trailing blanks do not show on the screen; the redirected run below sees them.
    const std::string_view text = kInformationRows[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(row_text(first, row), text.substr(0, text.find_last_not_of(' ') + 1)) << row;
  }
  for (int row = 18; row <= 21; ++row) EXPECT_EQ(row_text(first, row), "") << row;
  EXPECT_EQ(row_text(first, 22), "Press ENTER to continue");
  EXPECT_EQ(first.cursor_row, 23);
  EXPECT_EQ(first.cursor_column, 1);

  const CellScreen& second = outcome.second_pause_screen;
  EXPECT_EQ(row_text(second, 23), "Press ENTER to Continue....");
  EXPECT_EQ(row_text(second, 1), "");
  EXPECT_EQ(host.console.console().cursor_row(), 1);  // cleared before the colour file is shown
}

// With standard output redirected, the screen texts go to it as bytes, every blank included.
TEST(RunRepairTest, RedirectedOutputReceivesTheScreenTexts) {
  FakeConsoleHost host;
  host.streams.output_console = false;
  const RunOutcome outcome = run_on(host, fixture("example", "ZUZAVU.VUZ"));
  ASSERT_EQ(outcome.exit_status, 0);
  // Each line as written, trailing blanks included, has the length of its row of the screen.
  const std::vector<std::size_t> lengths = {63, 63, 0,  68, 68, 68, 68, 68, 68,
                                            69, 0,  66, 67, 0,  67, 44, 0};
  const std::vector<std::string> written = split_lines(host.streams.output);
  ASSERT_GE(written.size(), lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_EQ(written[i].size(), lengths[i]) << "row " << i + 1 << ": \"" << written[i] << "\"";
  }
  std::string expected;
  for (const std::string_view row : kInformationRows) {
    expected += row;
    expected += "\r\n";
  }
  expected += "Press ENTER to continue\r\n";
  expected += "Press ENTER to Continue....";
  EXPECT_EQ(visible(host.streams.output), visible(expected));
}

// Both files are shown, plain first, through the interpreter with no file open; the run ends
// with status 0 after putting the console back.
TEST(RunRepairTest, ShowsBothFilesThroughTheInterpreter) {
  FakeConsoleHost host;
  const RunOutcome outcome = run_on(host, fixture("example", "ZUZAVU.VUZ"));
  ASSERT_EQ(outcome.exit_status, 0);
  ASSERT_EQ(host.processes.starts.size(), 2u);
  EXPECT_EQ(host.processes.starts[0].arguments,
            (std::vector<std::string>{"/C", "type", "newhof.asc"}));
  EXPECT_EQ(host.processes.starts[1].arguments,
            (std::vector<std::string>{"/C", "type", "newhof.ans"}));
  EXPECT_EQ(host.processes.starts[0].path, host.processes.default_path);
  EXPECT_EQ(outcome.handles_open_during_commands, (std::vector<int>{0, 0}));
  EXPECT_EQ(host.files.open_handle_count(), 0u);
  EXPECT_EQ(host.system.calls().back(), "exit 0");
  EXPECT_EQ(host.files.record().opened_for_reading.size(), 1u);
}

// With no key pressed each pause ends after 9999 seconds of ticks and the run goes on.
TEST(RunRepairTest, PausesEndByThemselvesAfterTheirLimit) {
  FakeConsoleHost host;
  const RunOutcome outcome = run_on(host, fixture("two_lines", "ZUZAVU.VUZ"), false);
  ASSERT_EQ(outcome.exit_status, 0);
  EXPECT_GE(host.clock.ticks(), 2 * kPauseTicks);
  EXPECT_LE(host.clock.ticks(), 2 * kPauseTicks + 4);
  EXPECT_EQ(host.processes.starts.size(), 2u);
}

// A missing bulletin ends the run at the open, after the first pause, before any new file.
TEST(RunRepairTest, MissingBulletinCreatesNoFile) {
  FakeConsoleHost host;
  host.files.add_file("NEWHOF.ASC", "old plain");
  const RunOutcome outcome = run_on(host, std::nullopt);
  EXPECT_EQ(outcome.fault, kFileNotFound);
  EXPECT_EQ(row_text(outcome.first_pause_screen, 22), "Press ENTER to continue");
  EXPECT_TRUE(host.files.record().created.empty());
  EXPECT_EQ(host.files.contents("NEWHOF.ASC"), "old plain");
  EXPECT_FALSE(host.files.contents("NEWHOF.ANS").has_value());
  EXPECT_TRUE(host.processes.starts.empty());
}

// A bulletin of fewer than two lines ends the run reading a title line, with both files made.
TEST(RunRepairTest, ShortBulletinIsInputPastEnd) {
  for (const std::string bulletin : {"", "Only a title\r\n", "\x1aTitle\r\nSub\r\n"}) {
    FakeConsoleHost host;
    const RunOutcome outcome = run_on(host, bulletin);
    EXPECT_EQ(outcome.fault, kInputPastEndOfFile) << visible(bulletin);
    EXPECT_TRUE(host.files.contents("NEWHOF.ASC").has_value());
    EXPECT_TRUE(host.files.contents("NEWHOF.ANS").has_value());
    EXPECT_TRUE(host.processes.starts.empty());
  }
}

// A fault names the step of the run at which it happened: each failing step has its own place
// from the table of call sites.
TEST(RunRepairTest, EachFailingStepNamesItsPlace) {
  const std::string titles = "Hall of Fame\r\nSince 1995\r\n";
  const std::string long_line(kMaxLineLength, 't');
  std::string fifty_one = titles;
  for (int k = 1; k <= 51; ++k) fifty_one += "12/25  Winner ........ 100\r\n";
  struct Case {
    std::string story;
    std::optional<std::string> bulletin;
    std::function<void(FakeConsoleHost&)> arrange;
    int fault;
    Place place;
  };
  const auto nothing = [](FakeConsoleHost&) {};
  const Case cases[] = {
      {"no bulletin", std::nullopt, nothing, kFileNotFound, site::kOpenBulletin},
      {"NEWHOF.ASC cannot be made", titles,
       [](FakeConsoleHost& host) {
         host.files.refuse("NEWHOF.ASC", FakeFileSystem::Call::create, FileRefusal::access_denied);
       },
       kPathFileAccessError, site::kCreatePlainFile},
      {"NEWHOF.ANS cannot be made", titles,
       [](FakeConsoleHost& host) {
         host.files.refuse("NEWHOF.ANS", FakeFileSystem::Call::create, FileRefusal::access_denied);
       },
       kPathFileAccessError, site::kCreateColourFile},
      {"an empty bulletin", "", nothing, kInputPastEndOfFile, site::kReadTitle},
      {"one title line", "Hall of Fame\r\n", nothing, kInputPastEndOfFile, site::kReadSubtitle},
      {"a title too long to colour", long_line + "\r\nSub\r\n", nothing, kIllegalFunctionCall,
       site::kColourTitle},
      {"a subtitle too long to colour", "Title\r\n" + long_line + "\r\n", nothing,
       kIllegalFunctionCall, site::kColourSubtitle},
      {"an entry line without a dot leader", titles + "12/25  Winner 100\r\n", nothing,
       kIllegalFunctionCall, site::kTakeName},
      {"a 51st entry line", fifty_one, nothing, kSubscriptOutOfRange, site::kCountEntry},
      {"a name of 31 characters", titles + "12/25  " + std::string(31, 'n') + ".. 100\r\n", nothing,
       kIllegalFunctionCall, site::kFillName},
      {"a score too large", titles + "12/25  Winner ........ 1E999\r\n", nothing, kOverflow,
       site::kReadScoreValue},
      {"a positive score of 9 digits", titles + "12/25  Winner .... 123456789\r\n", nothing,
       kIllegalFunctionCall, site::kFillScore},
      {"a full disk", titles, [](FakeConsoleHost& host) { host.files.set_capacity(0); }, kDiskFull,
       site::kCloseNewFiles},
      {"no interpreter for the plain file", titles,
       [](FakeConsoleHost& host) { host.processes.failure = StartFailure::other; },
       kIllegalFunctionCall, site::kShowPlainFile},
      {"no interpreter for the colour file", titles,
       [](FakeConsoleHost& host) {
         // In the second pause, after the plain file was shown.
         host.keyboard.at_tick(25, [&host] { host.processes.failure = StartFailure::other; });
       },
       kIllegalFunctionCall, site::kShowColourFile},
      {"a display of 21 rows", titles,
       [](FakeConsoleHost& host) {
         host.display.size_value = DisplaySize{21, 80};
       },
       kIllegalFunctionCall, site::kPlaceFirstPrompt},
      {"a display of 22 rows", titles,
       [](FakeConsoleHost& host) {
         host.display.size_value = DisplaySize{22, 80};
       },
       kIllegalFunctionCall, site::kPlaceSecondPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    FakeConsoleHost host;
    c.arrange(host);
    const RunOutcome outcome = run_on(host, c.bulletin);
    EXPECT_EQ(outcome.fault, c.fault);
    EXPECT_EQ(format_place(outcome.place), format_place(c.place));
  }
}

}  // namespace
}  // namespace hof
