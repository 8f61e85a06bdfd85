// Ending the run from outside: a SIGTERM or SIGHUP during a pause ends it cleanly.
#include <signal.h>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

bool is_crash(int status) {
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE}) {
    if (status == 128 + signal_number) return true;
  }
  return false;
}

using EndSignalTest = HofRunTest;

// A signal during the first pause ends the run with a non-zero status, no crash, no new file,
// and the terminal settings put back.
TEST_F(EndSignalTest, SignalDuringThePauseRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
    put_golden_bulletin();
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    screen.pump_for(milliseconds(200));
    screen.send_signal(signal_number);
    const int status = screen.wait_for_exit();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, kNoExit);
    EXPECT_FALSE(is_crash(status)) << "status " << status;
    EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
