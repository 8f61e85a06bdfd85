// Standard output redirected onto a terminal that is not the console ("hofrepair > /dev/pts/N",
// or the run without a controlling terminal, "setsid hofrepair", at a terminal): that terminal
// gets what the console would show, as plain text: the screen texts, and both files' lines with
// their glyphs in the terminal's character set and every sequence dropped. No byte of the
// bulletin reaches it raw: no clipboard write, no title, no device query, no other screen, no
// other character set. A file or a pipe still gets every byte (output_pipe_test.cc).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/e2e/terminal_modes.h"

namespace hof::e2e {
namespace {

// A bulletin whose title tries the terminal in every way, and whose entry holds a line glyph.
const std::string kHostileBulletin =
    "Hall \x1b]52;c;ZXZpbA==\x07of \x1b]0;owned\x1b\\Fame\x1b[6n\x1b[c\x1b[?1049h\x1b(0\x0e!\r\n"
    "============\r\n"
    "12/01  Al\xc4pha .........  500\r\n";

// A second terminal, nobody's controlling terminal; it gathers what arrives on it.
class OtherTerminal {
 public:
  OtherTerminal() {
    main_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (main_ < 0 || grantpt(main_) != 0 || unlockpt(main_) != 0) return;
    if (const char* name = ptsname(main_)) path_ = name;
  }
  ~OtherTerminal() {
    if (main_ >= 0) close(main_);
  }
  OtherTerminal(const OtherTerminal&) = delete;
  OtherTerminal& operator=(const OtherTerminal&) = delete;

  const std::string& path() const { return path_; }

  // Everything that has arrived so far; it reads without waiting.
  const std::string& gathered() {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(main_, buffer, sizeof buffer);
      if (count > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(count));
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        return bytes_;
      }
    }
  }

 private:
  int main_ = -1;
  std::string path_;
  std::string bytes_;
};

using RedirectedTerminalTest = HofRunTest;

// A whole run with standard output on another terminal, in UTF-8 and in the C locale: the
// screen texts and both files arrive as text, the line glyph as the terminal shows lines, and
// nothing outside what the cell renderer itself sends; the new files and the bulletin keep
// every byte.
TEST_F(RedirectedTerminalTest, WholeRunAsText) {
  struct Case {
    std::string story;
    std::vector<std::string> environment;
    TerminalCodeset codeset;
    std::string line;  // the entry's name as that terminal gets it
  };
  const Case cases[] = {
      {"UTF-8", plain_environment(), TerminalCodeset::utf8, "Al\xe2\x94\x80pha"},
      {"the C locale", environment_with("C", "xterm"), TerminalCodeset::ascii,
       "Al\x1b(0q\x1b(Bpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(name));
    put_bulletin(kHostileBulletin);
    OtherTerminal other;
    ASSERT_FALSE(other.path().empty()) << "no second terminal";
    PtyOptions options = run_options();
    options.environment = c.environment;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", HOFREPAIR_PATH, other.path()};
    auto& screen = start(options);
    const auto arrived = [&](std::string_view text) {
      return screen.wait_until([&] { return other.gathered().find(text) != std::string::npos; });
    };
    ASSERT_TRUE(arrived(kFirstPrompt)) << visible(other.gathered());
    press_at_pause("x");
    ASSERT_TRUE(arrived(kSecondPrompt)) << visible(other.gathered());
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << visible(other.gathered());

    const std::string& text = other.gathered();
    EXPECT_EQ(foreign_sequences(text, c.codeset), std::vector<std::string>{}) << visible(text);
    for (const std::string& shown : {std::string("Hall of Fame"), std::string("============"),
                                     "12/01  " + c.line + std::string(23, '.')}) {
      EXPECT_NE(text.find(shown), std::string::npos) << shown << " missing: " << visible(text);
    }
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), kHostileBulletin));
    const std::string title = kHostileBulletin.substr(0, kHostileBulletin.find("\r\n"));
    EXPECT_TRUE(read_file(in_folder("NEWHOF.ASC")).value_or("").starts_with(title + "\r\n"))
        << "the plain file lost bytes of its title";
    expect_terminal_left_clean();
  }
}

// Without a controlling terminal (setsid) at a terminal, the run's screen texts reach that
// terminal as text; there is no keyboard, so a request to end the run ends it.
TEST_F(RedirectedTerminalTest, WithoutAControllingTerminal) {
  put_bulletin(kSmallBulletin);
  PtyOptions options = run_options();
  options.argv = {"/usr/bin/setsid", "-w", HOFREPAIR_PATH};
  if (!std::filesystem::exists(options.argv[0])) GTEST_SKIP() << "no " << options.argv[0];
  auto& screen = start(options);
  const pid_t run = child_of_session();
  ASSERT_NE(run, 0);
  // The run leads a session of its own, which the session's end does not reach.
  struct EndsTheRun {
    pid_t run;
    ~EndsTheRun() { kill(run, SIGKILL); }
  } const ends{run};
  EXPECT_TRUE(screen.wait_for_text(kFirstPrompt)) << screen.screen_dump();
  EXPECT_TRUE(screen.wait_for_text("CORRECT  ORVANTE  DOOR  HALL of FAME")) << screen.screen_dump();
  kill(run, SIGTERM);
  EXPECT_TRUE(screen.wait_until([&] { return !process_alive(run); })) << "the run lives on";
  screen.wait_for_exit();
  EXPECT_EQ(foreign_sequences(screen.raw_output()), std::vector<std::string>{})
      << visible(screen.raw_output());
}

}  // namespace
}  // namespace hof::e2e
