// Requests to end the run where the run waits longest: while the bulletin is read from a FIFO
// whose writer stays silent or from an endless device, while a command runs whose interpreter
// (or a child of it) ignores SIGTERM, at the key prompt and on a link that stalls; and a crash
// signal. Each run ends within the wait bound, with the terminal's settings as they were and the
// cursor shown.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr int kEndedByTerm = 128 + SIGTERM;

class EndRequestTest : public HofRunTest {
 protected:
  // Starts a run, waits for the information screen and ends the first pause.
  PtySession& start_past_the_first_pause(const PtyOptions& options) {
    auto& screen = start(options);
    EXPECT_TRUE(information_screen_shown());
    press_at_pause("x");
    return screen;
  }

  // Waits until the file exists and the run has gone on for a moment past that point.
  void wait_for_file(const std::string& name) {
    EXPECT_TRUE(session().wait_until([&] { return file_exists(in_folder(name)); }))
        << name << " was never made\n"
        << session().screen_dump();
    session().pump_for(milliseconds(300));
  }
};

// A bulletin that never ends, or whose writer falls silent, holds the read phase; SIGTERM ends
// it there, with the files written out as far as they got.
TEST_F(EndRequestTest, WhileTheBulletinIsRead) {
  struct Case {
    std::string story;
    bool fifo;  // else a link to /dev/zero, NUL bytes for ever
    std::string plain;
    std::string colour;
  };
  const Case cases[] = {
      {"a FIFO whose writer stays silent after the first title", true, "Hall of Fame\r\n",
       "\x1b[2J\r\n\x1b[1;34mHall of Fame\r\n"},
      {"an endless device of NUL bytes", false, "", "\x1b[2J\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    for (const char* name : {"ZUZAVU.VUZ", "NEWHOF.ASC", "NEWHOF.ANS"}) {
      std::filesystem::remove(in_folder(name));
    }
    int writer = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(in_folder("ZUZAVU.VUZ").c_str(), 0600), 0);
      // Read and write: a writer that holds the FIFO open without waiting for a reader.
      writer = open(in_folder("ZUZAVU.VUZ").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(write(writer, "Hall of Fame\r\n", 14), 14);
    } else {
      std::filesystem::create_symlink("/dev/zero", in_folder("ZUZAVU.VUZ"));
    }
    auto& screen = start_past_the_first_pause(run_options());
    wait_for_file("NEWHOF.ANS");
    EXPECT_FALSE(screen.has_exited()) << screen.screen_dump();
    screen.send_signal(SIGTERM);
    EXPECT_EQ(screen.wait_for_exit(), kEndedByTerm);
    if (writer >= 0) close(writer);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), c.plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), c.colour));
    expect_terminal_left_clean();
  }
}

// An interpreter that ignores SIGTERM, or that has a child that does, is ended with its whole
// process group when the run is asked to end; the run ends within the bound.
TEST_F(EndRequestTest, WhileACommandRuns) {
  struct Case {
    std::string story;
    std::string body;  // the interpreter; it writes the pid to watch into the file "pid"
  };
  const Case cases[] = {
      {"the interpreter ignores SIGTERM", "trap '' TERM\necho $$ > \"$PIDFILE\"\nsleep 60\n"},
      {"a child of the interpreter ignores SIGTERM",
       "sh -c 'trap \"\" TERM; echo $$ > \"$PIDFILE\"; sleep 60'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const std::string pid_file = outside_.file("pid");
    std::filesystem::remove(pid_file);
    put_bulletin(kSmallBulletin);
    const std::string interpreter = outside_.file("stubborn");
    write_script(interpreter, c.body);
    PtyOptions options = run_options();
    options.environment.push_back("COMSPEC=" + interpreter);
    options.environment.push_back("PIDFILE=" + pid_file);
    auto& screen = start_past_the_first_pause(options);
    ASSERT_TRUE(screen.wait_until([&] { return !read_file(pid_file).value_or("").empty(); }))
        << screen.screen_dump();
    const pid_t stubborn = std::atoi(read_file(pid_file)->c_str());
    ASSERT_TRUE(process_alive(stubborn));

    screen.send_signal(SIGTERM);
    EXPECT_EQ(screen.wait_for_exit(), kEndedByTerm);
    EXPECT_TRUE(screen.wait_until([&] { return !process_alive(stubborn); }))
        << "the process that ignores SIGTERM is still there";
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
    expect_terminal_left_clean();
  }
}

// At the fault report's key prompt a request to end the run needs no key: the report ends at
// once, with its own status.
TEST_F(EndRequestTest, AtTheKeyPrompt) {
  auto& screen = start_past_the_first_pause(run_options());
  ASSERT_TRUE(screen.wait_for_text(kKeyPrompt)) << screen.screen_dump();
  screen.pump_for(milliseconds(500));
  screen.send_signal(SIGHUP);
  EXPECT_EQ(screen.wait_for_exit(), kFaultStatus);
  expect_terminal_left_clean();
}

// A link that stalls in the first pause (the terminal's output queue full, its reader gone) while
// the window asks for a redraw, and SIGTERM while that frame cannot go out. Whether the reader
// stays away for good or comes back a moment later, the run ends promptly by SIGTERM; the
// operator then finds the cursor shown, the settings as before the run, the hand-back as the
// last bytes, and the information screen drawn whole by the frame after the dropped one, over
// whatever the queue held.
TEST_F(EndRequestTest, StalledTerminalAtTheEnd) {
  struct Case {
    std::string story;
    bool reader_comes_back;
  };
  const Case cases[] = {
      {"the reader stays away for good", false},
      {"the reader comes back 100 ms after the dropped frame", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    put_bulletin(kSmallBulletin);
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    screen.pump_for(milliseconds(200));
    const std::size_t before_the_stall = screen.raw_output().size();
    const std::size_t queued = screen.stall_output();
    ASSERT_GT(queued, 8192u) << "the terminal's output queue never filled";
    // A redraw of the whole screen (a resized window), which the stalled link does not take.
    kill(screen.pid(), SIGWINCH);
    std::this_thread::sleep_for(milliseconds(300));
    kill(screen.pid(), SIGTERM);
    if (c.reader_comes_back) {
      std::this_thread::sleep_for(milliseconds(100));
    } else {
      EXPECT_TRUE(screen.ended_without_reading(milliseconds(1500)))
          << "the run still waits on the stalled link 1.5 s after the request";
    }
    EXPECT_EQ(screen.wait_for_exit(), kEndedByTerm);
    EXPECT_TRUE(information_screen_shown()) << "not drawn whole after the dropped frame";
    expect_terminal_left_clean();
    if (c.reader_comes_back) {
      const std::string sent = screen.raw_output().substr(before_the_stall);
      EXPECT_EQ(sent.find_first_not_of('x'), queued)
          << "what the link held was thrown away although its reader came back in time";
    }
  }
}

// A crash signal gives the terminal its settings and its cursor back, then ends the process as
// the signal does: the usual ones, and those after which a program could go on, a refused system
// call's SIGSYS and a breakpoint's SIGTRAP.
TEST_F(EndRequestTest, CrashGivesTheTerminalBack) {
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(strsignal(signal_number));
    put_bulletin(kSmallBulletin);
    PtyOptions options = run_options();
    let_crash_signals_through(options);
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    screen.pump_for(milliseconds(200));
    ASSERT_FALSE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()));
    screen.send_signal(signal_number);
    EXPECT_EQ(screen.wait_for_exit(), 128 + signal_number);
    expect_terminal_left_clean();
    EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
  }
}

}  // namespace
}  // namespace hof::e2e
