// The cursor while a command runs, on a terminal whose terminfo entry shapes it (xterm's Ss and
// Se): an underline for as long as the command runs, also after the run has drawn its screen
// again in the middle of the command (after a resize of the window, or a stop and a continue,
// whose stop gave the terminal its own shape back), and the terminal's own shape once the
// command has ended.
#include <regex>

#include "tests/e2e/job_shell_run.h"

namespace hof::e2e {
namespace {

// xterm's Ss with the underline's number, and its Se.
constexpr std::string_view kUnderline = "\x1b[3 q";
constexpr std::string_view kOwnShape = "\x1b[2 q";

// The last cursor shape (DECSCUSR) that the terminal received after the mark, "" for none.
std::string last_shape_after(const std::string& sent, std::size_t mark) {
  static const std::regex kShape("\x1b\\[[0-9]* q");
  std::string last;
  const auto from = sent.begin() + static_cast<std::ptrdiff_t>(std::min(mark, sent.size()));
  for (auto it = std::sregex_iterator(from, sent.end(), kShape); it != std::sregex_iterator();
       ++it) {
    last = it->str();
  }
  return last;
}

class CommandCursorTest : public JobShellRunTest {};

// While the command that shows the plain file waits for a line, the window is resized, or the
// command is stopped with Ctrl-Z and brought back with "fg" (whose stop gave the terminal its own
// shape back). Either way the run draws its screen again at once, while the command still runs,
// with the command's underline; after the command, the terminal's own shape comes back.
TEST_F(CommandCursorTest, UnderlineAgainAfterARedrawDuringTheCommand) {
  enum class Redraw { resize, stop_and_continue };
  struct Case {
    std::string story;
    Redraw redraw;
  };
  const Case cases[] = {
      {"the window resized", Redraw::resize},
      {"Ctrl-Z, then fg", Redraw::stop_and_continue},
  };
  const std::string interpreter = outside_.file("askingcmd");
  write_script(interpreter, std::string("\"") + HOFCMD_PATH +
                                "\" \"$@\"\n[ \"$3\" != newhof.asc ] || read answer\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    put_bulletin(kSmallBulletin);
    PtyOptions options = job_options();
    options.environment.push_back("COMSPEC=" + interpreter);  // TERM=xterm-256color
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    const pid_t run = run_pid();
    ASSERT_NE(run, 0);
    press_at_pause("x");
    ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
        << screen.screen_dump();
    const std::vector<pid_t> commands = children_of(run);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(visible(last_shape_after(screen.raw_output(), 0)), visible(kUnderline))
        << "no underline while the command runs";

    std::size_t mark = screen.raw_output().size();
    if (c.redraw == Redraw::resize) {
      screen.resize(30, 100);
    } else {
      screen.send_keys("\x1a");
      ASSERT_TRUE(screen.wait_until([&] {
        return screen.raw_output().find(kJobStopped, mark) != std::string::npos &&
               process_state(run) == "T";
      })) << screen.screen_dump();
      EXPECT_EQ(visible(last_shape_after(screen.raw_output(), mark)), visible(kOwnShape))
          << "the stop did not give the terminal its own shape";
      mark = screen.raw_output().size();
      bring_to_foreground(run);
    }
    EXPECT_TRUE(screen.wait_until([&] {
      return last_shape_after(screen.raw_output(), mark) == kUnderline &&
             screen.screen_row(4) == kSmallEntryRow &&
             !screen.wait_for_text(kJobStopped, milliseconds(0));
    })) << "the command runs in the shape "
        << visible(last_shape_after(screen.raw_output(), mark)) << "\n"
        << screen.screen_dump();
    EXPECT_TRUE(process_alive(commands[0])) << "the command ended before its cursor was checked";
    EXPECT_TRUE(screen.cursor_visible());

    screen.send_keys("\r");  // the line that the command waits for
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    mark = screen.raw_output().size();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    EXPECT_EQ(visible(last_shape_after(screen.raw_output(), mark)), visible(kOwnShape));
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
