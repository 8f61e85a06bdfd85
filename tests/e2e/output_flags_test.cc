// Output processing set by the operator before the run ("stty ocrnl", "olcuc", "onlret",
// "onocr", "tab3"): the run's own settings leave out whatever would change the bytes of its
// frames, so the screen shows what the run draws; the operator's flags come back at the end.
#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

using OutputFlagsTest = HofRunTest;

TEST_F(OutputFlagsTest, TheScreenAsDrawnAndTheFlagsGivenBack) {
  for (const std::string flags : {"ocrnl", "olcuc", "onlret onocr", "tab3", "-onlcr"}) {
    SCOPED_TRACE("stty " + flags);
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(name));
    put_bulletin(kSmallBulletin);
    const std::string before = outside_.file("before");
    const std::string after = outside_.file("after");
    PtyOptions options = run_options();
    options.argv = {"/bin/sh",
                    "-c",
                    "stty " + flags +
                        " && stty -g > \"$1\" && \"$0\"; s=$?; stty -g > \"$2\"; "
                        "exit $s",
                    HOFREPAIR_PATH,
                    before,
                    after};
    auto& screen = start(options);
    EXPECT_TRUE(information_screen_shown());
    const tcflag_t garbling = OCRNL | ONOCR | ONLRET | OLCUC | TABDLY;
    EXPECT_EQ(screen.terminal_settings().c_oflag & garbling, 0u)
        << describe_terminal_settings(screen.terminal_settings());
    press_at_pause("x");
    EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(4), kSmallEntryRow) << screen.screen_dump();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_EQ(read_file(after).value_or("after"), read_file(before).value_or("before"))
        << "the operator's settings did not come back";
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(foreign_sequences(screen.raw_output()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace hof::e2e
