// Too little memory for the screen of a large window (a small "ulimit -v" on a 255 x 255
// terminal): wherever the memory runs out, from the setting up to the first prompt, the run
// ends with fault 7 "Out of memory" and exit status 255, never with the runtime's own message
// and SIGABRT; the report names the place of the setting up or that of the run, whichever ran
// out. The limits tried step from the least under which the program loads at all up to one
// under which it shows its first prompt.
#include <signal.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

constexpr int kLargest = 255;
constexpr std::string_view kOutOfMemory = "Out of memory";
// The shell's status when the program cannot even be loaded.
constexpr int kNotLoaded = 127;

// The command words of a run of the program under the limit, in KB of address space.
std::vector<std::string> under_limit(long kilobytes) {
  return {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\"",
          HOFREPAIR_PATH};
}

// The addresses of the report lines of "Out of memory" among the lines, in their order.
std::vector<std::string> out_of_memory_addresses(const std::vector<std::string>& lines) {
  const std::regex report_line(fault_line_pattern(kOutOfMemory));
  std::vector<std::string> addresses;
  for (const std::string& line : lines) {
    std::smatch found;
    if (std::regex_search(line, found, report_line)) addresses.push_back(found[1]);
  }
  return addresses;
}

class OutOfMemoryTest : public HofRunTest {
 protected:
  enum class Outcome { not_loaded, first_prompt, fault, other };

  struct Tried {
    Outcome outcome = Outcome::other;
    int status = kNoExit;
    std::string shown;    // the screen, for a failure message
    std::string address;  // of the report line; empty when the report had no memory for it
  };

  // A run under the limit (in KB of address space), on the largest terminal.
  Tried try_limit(long kilobytes) {
    PtyOptions options = run_options();
    options.rows = kLargest;
    options.columns = kLargest;
    options.argv = under_limit(kilobytes);
    auto& screen = start(options);
    Tried tried;
    screen.wait_until([&] {
      return screen.has_exited() || screen.wait_for_text(kFirstPrompt, milliseconds(0)) ||
             screen.wait_for_text(kKeyPrompt, milliseconds(0));
    });
    if (screen.wait_for_text(kFirstPrompt, milliseconds(0))) {
      tried.outcome = Outcome::first_prompt;
      screen.send_signal(SIGTERM);
      tried.status = screen.wait_for_exit();
      return tried;
    }
    tried.status = screen.has_exited() ? screen.wait_for_exit() : answer_key_prompt();
    tried.shown = screen.screen_dump();
    const bool reported = screen.wait_for_text(kOutOfMemory, milliseconds(0));
    std::vector<std::string> rows;
    for (int row = 1; row <= screen.rows(); ++row) rows.push_back(screen.screen_row(row));
    const std::vector<std::string> addresses = out_of_memory_addresses(rows);
    if (!addresses.empty()) tried.address = addresses.back();
    if (tried.status == kNotLoaded && !reported) {
      tried.outcome = Outcome::not_loaded;
    } else if (tried.status == kFaultStatus && reported) {
      tried.outcome = Outcome::fault;
    }
    return tried;
  }

  // How a run on the example, a key pressed at the first prompt, ended under a limit.
  struct AtCommand {
    bool loaded = false;      // the program loaded and showed its first prompt
    bool went_on = false;     // it reached the second prompt: the limit was enough
    int reports = 0;          // report lines of "Out of memory"
    std::string address;      // of the last of them
    bool key_prompt = false;  // the console showed the report's key prompt
    int status = kNoExit;
    std::string shown;  // the screen or the redirected output, for a failure message
  };

  // The same under the limit (in KB) on a 25 x 80 console, or with standard output redirected
  // into a file. The environment holds about 1 MB of variables, which the command's start copies
  // twice: so the memory runs out at the command over a band of limits some 2 MB wide, whatever
  // the build's flags make of the rest.
  AtCommand try_first_command(long kilobytes, bool redirected, bool to_first_prompt = false) {
    put_golden_bulletin();
    PtyOptions options = run_options();
    options.argv = under_limit(kilobytes);
    // (In eight variables: the system takes no single one over 128 KB.)
    for (int part = 0; part < 8; ++part) {
      options.environment.push_back("HOF_TEST_PADDING_" + std::to_string(part) + "=" +
                                    std::string(std::size_t{120} << 10, 'x'));
    }
    if (redirected) options.stdout_file = output_file();
    auto& screen = start(options);
    const auto shown = [&](std::string_view text) {
      return redirected ? output().find(text) != std::string::npos
                        : screen.wait_for_text(text, milliseconds(0));
    };
    AtCommand tried;
    screen.wait_until([&] { return screen.has_exited() || shown(kFirstPrompt); });
    tried.loaded = shown(kFirstPrompt);
    if (tried.loaded && to_first_prompt) {
      screen.send_signal(SIGTERM);
      tried.status = screen.wait_for_exit();
      return tried;
    }
    if (tried.loaded) {
      press_at_pause("x");
      screen.wait_until(
          [&] { return screen.has_exited() || shown(kSecondPrompt) || shown(kKeyPrompt); });
    }
    tried.went_on = shown(kSecondPrompt);
    if (tried.went_on) {
      screen.send_signal(SIGTERM);
      tried.status = screen.wait_for_exit();
      return tried;
    }
    tried.key_prompt = shown(kKeyPrompt);
    tried.status = tried.key_prompt ? answer_key_prompt() : screen.wait_for_exit();
    std::vector<std::string> lines;
    if (redirected) {
      const std::string written = output();
      for (std::size_t from = 0, end; from < written.size(); from = end + 1) {
        end = std::min(written.find('\n', from), written.size());
        lines.push_back(written.substr(from, end - from));
      }
      tried.shown = written;
    } else {
      for (int row = 1; row <= screen.rows(); ++row) lines.push_back(screen.screen_row(row));
      tried.shown = screen.screen_dump();
    }
    const std::vector<std::string> addresses = out_of_memory_addresses(lines);
    tried.reports = static_cast<int>(addresses.size());
    if (!addresses.empty()) tried.address = addresses.back();
    return tried;
  }
};

TEST_F(OutOfMemoryTest, FromTheSettingUpToTheFirstPrompt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit any small address-space limit";
#else
  // The least limit under which the program loads, to within 64 KB.
  long low = 1024;        // too little to load it
  long high = 64 * 1024;  // enough to show the first prompt
  ASSERT_EQ(try_limit(high).outcome, Outcome::first_prompt);
  while (high - low > 64) {
    const long middle = (low + high) / 2;
    (try_limit(middle).outcome == Outcome::not_loaded ? low : high) = middle;
  }
  // From there on every limit ends with the fault, until one is enough for the first prompt.
  int faults = 0;
  bool prompt = false;
  std::vector<std::string> places;  // of the reports, in the order of the limits
  for (long limit = high; limit < high + 4096 && !prompt; limit += 128) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    const Tried tried = try_limit(limit);
    prompt = tried.outcome == Outcome::first_prompt;
    if (tried.outcome == Outcome::fault) ++faults;
    if (!tried.address.empty() && (places.empty() || places.back() != tried.address)) {
      places.push_back(tried.address);
    }
    EXPECT_TRUE(prompt || tried.outcome == Outcome::fault || tried.outcome == Outcome::not_loaded)
        << "status " << tried.status << "\n"
        << tried.shown;
    EXPECT_FALSE(is_crash(tried.status)) << tried.shown;
  }
  EXPECT_TRUE(prompt) << "no limit up to 4 MB above the least was enough for the first prompt";
  EXPECT_GT(faults, 0) << "no limit ran out of memory on the way";
  // The smaller limits run out in the setting up, the larger ones in the run: two places, and
  // no other. (Where a limit falls between the two is not always in order: the address space
  // left over after loading differs a little from run to run.)
  std::string named;
  for (const std::string& place : places) named += " " + place;
  const std::set<std::string> distinct(places.begin(), places.end());
  EXPECT_EQ(distinct.size(), 2u) << "the reports named, in the order of the limits:" << named;
  // They are the two that the manual page gives for a lack of memory.
  const std::string manual = read_file(HOF_MANUAL_PAGE).value_or("");
  for (const std::string& place : distinct) {
    const auto listed = [&](std::string_view step) {
      return manual.find(".B " + place + "\n" + std::string(step) + "\n") != std::string::npos;
    };
    EXPECT_TRUE(listed("setting the run up, out of memory") ||
                listed("the run, out of memory between its steps"))
        << place;
  }
#endif
}

// One allocation that fails in the setting up (the screen of a 255 x 255 window), through a
// preloaded operator new: for want of memory, the report "Out of memory" and status 255; with an
// exception of another kind (a slip of the program), the runtime's own end, SIGABRT, and never
// "Out of memory". Either way the terminal's settings come back.
TEST_F(OutOfMemoryTest, FailedAllocationOfEachKind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's runtime must come first and keeps operator new its own";
#else
  struct Case {
    std::string story;
    std::string failure;  // HOF_FAIL_NEW_WITH
    bool out_of_memory;
  };
  const Case cases[] = {
      {"a lack of memory", "bad_alloc", true},
      {"an exception of another kind", "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    PtyOptions options = run_options();
    options.rows = kLargest;
    options.columns = kLargest;
    options.environment.push_back(std::string("LD_PRELOAD=") + FAILING_NEW_PATH);
    options.environment.push_back("HOF_FAIL_NEW_FROM=100000");
    options.environment.push_back("HOF_FAIL_NEW_WITH=" + c.failure);
    auto& screen = start(options);
    if (c.out_of_memory) {
      EXPECT_NE(wait_for_fault_line(kOutOfMemory), 0) << screen.screen_dump();
      EXPECT_EQ(answer_key_prompt(), kFaultStatus);
    } else {
      EXPECT_EQ(screen.wait_for_exit(), 128 + SIGABRT) << screen.screen_dump();
      EXPECT_FALSE(screen.wait_for_text(kOutOfMemory, milliseconds(0))) << screen.screen_dump();
    }
    EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()));
  }
#endif
}

// Memory that runs out as the first file is to be shown is that command's fault: the report
// names the command's own place (where a command that cannot start is reported), once, and the
// console shows the key prompt; so at every limit from the least that shows the first prompt up
// to one that is enough for the display, on the console and with standard output redirected.
TEST_F(OutOfMemoryTest, AtTheFirstCommandTheCommandsOwnReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit any small address-space limit";
#else
  // The first command's place: that of an interpreter that cannot be started.
  put_golden_bulletin();
  PtyOptions options = run_options();
  options.environment.push_back("COMSPEC=" + folder_.file("NOWHERE/COMMAND.COM"));
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  const std::string command_place = wait_for_fault_address("Illegal function call");
  ASSERT_NE(command_place, "") << screen.screen_dump();
  answer_key_prompt();

  // The least limit that shows the first prompt, to within 256 KB; from there on the limit
  // grows in steps of 512 KB, narrower than the band in which the command runs out.
  long low = 1024;
  long high = 64 * 1024;
  ASSERT_TRUE(try_first_command(high, false).went_on);
  while (high - low > 256) {
    const long middle = (low + high) / 2;
    (try_first_command(middle, false, true).loaded ? high : low) = middle;
  }
  int at_command = 0;
  bool enough = false;
  for (long limit = high; limit < high + 8192 && !enough; limit += 512) {
    enough = true;
    for (const bool redirected : {false, true}) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit) +
                   (redirected ? ", standard output redirected" : ", on the console"));
      const AtCommand tried = try_first_command(limit, redirected);
      enough = enough && tried.went_on;
      if (tried.went_on || !tried.loaded) continue;
      EXPECT_EQ(tried.status, kFaultStatus) << tried.shown;
      EXPECT_EQ(tried.reports, 1) << tried.shown;
      EXPECT_EQ(tried.key_prompt, !redirected) << tried.shown;
      if (tried.address == command_place) ++at_command;
    }
  }
  EXPECT_TRUE(enough) << "no limit up to 8 MB above the least was enough for the display";
  EXPECT_GT(at_command, 0) << "no limit ran out of memory at the first command";
#endif
}

}  // namespace
}  // namespace hof::e2e
