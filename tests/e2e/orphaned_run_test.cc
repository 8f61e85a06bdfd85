// A run that nobody can continue: it leads its session (as under a board's door, a getty or
// "setsid -c") or its process group is orphaned (a shell without job control that leads the
// session started it). The system discards such a run's own stops. When a command leaves the
// terminal's foreground to a process group of its own, the run takes the foreground back after
// the command, whoever holds it, and goes on as after any command.
#include <string>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

using OrphanedRunTest = HofRunTest;

// The interpreter shows the plain file, then starts a job-control shell whose job takes the
// terminal's foreground for its own group and leaves a process of that group behind it; the
// colour file is shown as usual. The run draws its second prompt, ends that pause on one key,
// shows the colour file and ends with the hand-back and status 0.
TEST_F(OrphanedRunTest, TakesTheForegroundBackAfterACommand) {
  struct Case {
    std::string story;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"the run leads its session", {HOFREPAIR_PATH}},
      {"the run's group is orphaned", {"/bin/sh", "-c", "\"$0\"; exit $?", HOFREPAIR_PATH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(name));
    put_bulletin(kSmallBulletin);
    const std::string interpreter = outside_.file("grabbingcmd");
    write_script(interpreter, std::string("\"") + HOFCMD_PATH +
                                  "\" \"$@\"\n[ \"$3\" != newhof.asc ] || \"" + JOB_SHELL_PATH +
                                  "\" /bin/sh -c 'sleep 30 &'\n");
    PtyOptions options = run_options();
    options.argv = c.argv;
    options.environment.push_back("COMSPEC=" + interpreter);
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(4), kSmallEntryRow) << screen.screen_dump();
    EXPECT_EQ(screen.terminal_settings().c_lflag & (ICANON | ECHO), 0u)
        << "the second pause without the run's settings: "
        << describe_terminal_settings(screen.terminal_settings());
    expect_normal_end_at_the_second_prompt();
    EXPECT_TRUE(screen.wait_for_text("Alpha")) << screen.screen_dump();
  }
}

}  // namespace
}  // namespace hof::e2e
