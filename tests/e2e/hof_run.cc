/*
 * Carries out the steps that the end-to-end tests share: it fills a working folder, starts the
 * program on a pseudo-terminal there, waits for its screens, sends keys and checks what the run
 * leaves behind. start() puts the session into session_, and the screen, key and fault helpers all
 * work on that one, so it has to come first. Waiting helpers poll a condition and report a miss
 * through their result, while the expect_ methods record failures and go on. The free functions
 * serve tests that look at processes, scripts, golden files or raw bytes directly.
 */
#include "tests/e2e/hof_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/e2e/terminal_bytes.h"
#include "tests/support/information_screen.h"
#include "tests/support/process_stat.h"
#include "tests/support/pseudo_terminals.h"

namespace hof::e2e {
namespace {

// The operator needs a moment to read a prompt; so does the program to begin its pause.
constexpr milliseconds kSettle{200};
constexpr milliseconds kReportPause{500};
// The longest wait after one key before answer_key_prompt() types the next; with its ten tries,
// that makes about 10 s at most.
constexpr milliseconds kKeyRepeat{1000};

const auto& kInformationScreen = kExpectedInformationScreen;

// Only blanks at the end go: "ab  " has its last other character at 1 and gives "ab", and a text
// of blanks alone gives "".
std::string trim_right(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// A folder counts only when all three files can be read, so a half-filled one is passed over.
std::optional<GoldenCase> golden_in(const std::filesystem::path& folder) {
  auto bulletin = read_file(folder / "ZUZAVU.VUZ");
  auto plain = read_file(folder / "NEWHOF.ASC");
  auto colour = read_file(folder / "NEWHOF.ANS");
  if (!bulletin || !plain || !colour) return std::nullopt;
  return GoldenCase{folder.string(), *bulletin, *plain, *colour};
}

}  // namespace

const std::string kSmallBulletin =
    "Hall of Fame\r\n============\r\n12/01  Alpha .........  500\r\n";
// The row is 63 columns wide: 17 blanks, 12 characters of date and name, 25 dots, 6 blanks and 3
// digits. It must stay defined above kSmallPlain, which is built from it when the program starts.
const std::string kSmallEntryRow =
    std::string(17, ' ') + "12/01  Alpha" + std::string(25, '.') + std::string(6, ' ') + "500";
const std::string kSmallPlain = "Hall of Fame\r\n============\r\n \r\n" + kSmallEntryRow + "\r\n";
// The entry has the same width as the plain one, divided differently: 24 dots and 7 blanks here
// against 25 dots and 6 blanks there, 31 columns either way.
const std::string kSmallColour =
    "\x1b[2J\r\n\x1b[1;34mHall of Fame\r\n\x1b[1;31m============\r\n \r\n" + std::string(17, ' ') +
    "\x1b[1;33m12/01 \x1b[1;36m Alpha" + std::string(24, '.') + "\x1b[1;37m  " +
    std::string(5, ' ') + "500\r\n";

// A shell reports death by a signal as 128 plus its number, so SIGSEGV, 11, gives 139. Other
// signals, such as SIGTERM, do not count as a crash.
bool is_crash(int status) {
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE}) {
    if (status == 128 + signal_number) return true;
  }
  return false;
}

std::string process_state(pid_t pid) {
  const std::optional<ProcessStat> stat = process_stat(pid);
  return stat ? std::string(1, stat->state) : "";
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  // This list holds only the children that the process's main thread started. When the process is
  // gone the file cannot be read, and the result is empty.
  const auto path = std::filesystem::path("/proc") / std::to_string(pid) / "task" /
                    std::to_string(pid) / "children";
  std::istringstream listed(read_file(path).value_or(""));
  for (pid_t child; listed >> child;) children.push_back(child);
  return children;
}

// A zombie keeps its entry in /proc until its parent collects it, so an empty state alone would
// not tell that a process has ended.
bool process_alive(pid_t pid) {
  const std::string state = process_state(pid);
  return !state.empty() && state != "Z" && state != "X";
}

void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

std::string slow_interpreter(const ScratchFolder& where, double seconds) {
  const std::string path = where.file("slowcmd");
  // The quotes keep a path or an argument with blanks in one piece. std::to_string writes six
  // decimals, so 1.0 becomes "sleep 1.000000", and the sleep command must take fractions.
  write_script(path, std::string("\"") + HOFCMD_PATH + "\" \"$@\"\nexec sleep " +
                         std::to_string(seconds) + "\n");
  return path;
}

std::optional<GoldenCase> find_golden_case() {
  if (auto example = golden_in(HOF_EXAMPLES)) return example;
  // The example bulletin may be there without its two expected files; it then still serves to pick
  // the matching fixture.
  const auto example_bulletin = read_file(std::filesystem::path(HOF_EXAMPLES) / "ZUZAVU.VUZ");
  std::vector<GoldenCase> fixtures;
  std::error_code error;
  // With the error code, a fixtures folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(HOF_FIXTURES, error)) {
    if (auto fixture = golden_in(entry.path())) fixtures.push_back(*fixture);
  }
  // A directory is listed in no fixed order; sorting makes the fallback to the first fixture the
  // same on each run.
  std::sort(fixtures.begin(), fixtures.end(),
            [](const GoldenCase& a, const GoldenCase& b) { return a.folder < b.folder; });
  for (const auto& fixture : fixtures) {
    if (example_bulletin && fixture.bulletin == *example_bulletin) return fixture;
  }
  if (!fixtures.empty()) return fixtures.front();
  return std::nullopt;
}

::testing::AssertionResult take_information_screen(std::string& output) {
  // The text is erased only after every row and the prompt have matched, so a failure leaves
  // output as it was.
  std::size_t at = 0;
  for (std::size_t row = 1; row <= kInformationScreen.size(); ++row) {
    const std::size_t end = output.find("\r\n", at);
    if (end == std::string::npos) {
      return ::testing::AssertionFailure() << "information screen cut off before row " << row
                                           << ": \"" << visible(output) << "\"";
    }
    const std::string line = output.substr(at, end - at);
    // The row must match with its trailing blanks, unlike on the screen, where
    // information_screen_shown() trims them from the expected row.
    const bool fits = line == kInformationScreen[row - 1];
    if (!fits) {
      return ::testing::AssertionFailure()
             << "information screen row " << row << " is \"" << visible(line) << "\"";
    }
    at = end + 2;
  }
  const std::string prompt = std::string(kFirstPrompt) + "\r\n";
  if (output.compare(at, prompt.size(), prompt) != 0) {
    return ::testing::AssertionFailure() << "no first prompt after the information screen: \""
                                         << visible(output.substr(at, 60)) << "\"";
  }
  output.erase(0, at + prompt.size());
  return ::testing::AssertionSuccess();
}

// The text goes into the pattern as it stands, so characters special to a regular expression keep
// that meaning. The address must be in capital hex digits, as in 01AF:0010.
std::string fault_line_pattern(std::string_view fault_text) {
  return std::string(fault_text) + " in module PELDRA   at address ([0-9A-F]{4}:[0-9A-F]{4})";
}

void HofRunTest::SetUp() { HOF_SKIP_WITHOUT_PSEUDO_TERMINALS(); }

PtyOptions HofRunTest::run_options() const {
  PtyOptions options;
  options.argv = {HOFREPAIR_PATH};
  options.working_directory = folder_.path().string();
  options.environment = plain_environment();
  return options;
}

pid_t HofRunTest::child_of_session() {
  pid_t child = 0;
  session().wait_until([&] {
    const std::vector<pid_t> children = children_of(session().pid());
    // The list may be empty until the wrapper has started its child, so it is read anew at each
    // poll.
    if (!children.empty()) child = children.front();
    return child != 0;
  });
  return child;
}

PtySession& HofRunTest::start(const PtyOptions& options) {
  // The new session is built before the old one is destroyed, and references to the old one are
  // invalid from then on.
  session_ = std::make_unique<PtySession>(options);
  return *session_;
}

void HofRunTest::put_bulletin(std::string_view bytes) const {
  write_file(folder_.path() / "ZUZAVU.VUZ", bytes);
}

const GoldenCase& HofRunTest::golden_case() {
  if (golden_) return *golden_;
  golden_ = find_golden_case();
  if (!golden_) {
    ADD_FAILURE() << "no golden bulletin: neither " << HOF_EXAMPLES << " nor a folder of "
                  << HOF_FIXTURES << " holds ZUZAVU.VUZ with NEWHOF.ASC and NEWHOF.ANS";
    // An empty case stands in, so that the returned reference is valid and the failure is recorded
    // once per test.
    golden_ = GoldenCase{};
  }
  return *golden_;
}

const GoldenCase& HofRunTest::put_golden_bulletin() {
  put_bulletin(golden_case().bulletin);
  return *golden_;
}

std::string HofRunTest::folder_listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

::testing::AssertionResult HofRunTest::information_screen_shown() {
  auto& screen = session();
  // The prompt is the signal that the screen is complete: the rows are then checked once, without
  // further waiting.
  if (!screen.wait_until([&] { return screen.screen_row(22) == kFirstPrompt; })) {
    return ::testing::AssertionFailure() << "no first prompt on row 22\n" << screen.screen_dump();
  }
  for (int row = 1; row <= static_cast<int>(kInformationScreen.size()); ++row) {
    const std::string shown = screen.screen_row(row);
    const bool fits = shown == trim_right(kInformationScreen[static_cast<std::size_t>(row - 1)]);
    if (!fits) {
      return ::testing::AssertionFailure() << "information screen row " << row << " differs\n"
                                           << screen.screen_dump();
    }
  }
  for (int row = 18; row <= screen.rows(); ++row) {
    if (row != 22 && !screen.screen_row(row).empty()) {
      return ::testing::AssertionFailure() << "row " << row << " is not empty\n"
                                           << screen.screen_dump();
    }
  }
  return ::testing::AssertionSuccess();
}

void HofRunTest::press_at_pause(std::string_view key) {
  // The moment counts from this call, so callers wait for the prompt first.
  session().pump_for(kSettle);
  session().send_keys(key);
}

bool HofRunTest::output_shows(std::string_view text) {
  // The file is read again at each poll; one that does not exist yet counts as empty.
  return session().wait_until([&] { return output().find(text) != std::string::npos; });
}

int HofRunTest::wait_for_fault_line(std::string_view fault_text) {
  return session().wait_for_row_matching(fault_line_pattern(fault_text));
}

std::string HofRunTest::wait_for_fault_address(std::string_view fault_text) {
  const int row = wait_for_fault_line(fault_text);
  if (row == 0) return "";
  std::smatch found;
  // The match refers into this string, so it needs a name and must outlive found. The row is read
  // a second time here, and "" comes back if it no longer matches.
  const std::string line = session().screen_row(row);
  if (!std::regex_search(line, found, std::regex(fault_line_pattern(fault_text)))) return "";
  return found[1];
}

bool HofRunTest::second_prompt_shown() {
  auto& screen = session();
  return screen.wait_until([&] { return screen.screen_row(23).starts_with(kSecondPrompt); });
}

int HofRunTest::run_to_the_end(const PtyOptions& options) {
  auto& screen = start(options);
  EXPECT_TRUE(information_screen_shown());
  press_at_pause("x");
  EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
  press_at_pause("y");
  return screen.wait_for_exit();
}

int HofRunTest::answer_key_prompt() {
  auto& screen = session();
  if (!screen.wait_for_text(kKeyPrompt)) {
    ADD_FAILURE() << "no key prompt\n" << screen.screen_dump();
    return screen.wait_for_exit(milliseconds(0));
  }
  // Keys typed during the prompt's short pause are thrown away: wait it out, then type until a
  // key is taken.
  screen.pump_for(kReportPause);
  // A key may still fall into the pause, so one try is not enough; the wait after each key ends as
  // soon as the run does.
  for (int tries = 0; tries < 10 && !screen.has_exited(); ++tries) {
    screen.send_keys(" ");
    screen.wait_until([&] { return screen.has_exited(); }, kKeyRepeat);
  }
  return screen.wait_for_exit(milliseconds(0));
}

void HofRunTest::expect_normal_end_at_the_second_prompt() {
  auto& screen = session();
  EXPECT_TRUE(second_prompt_shown()) << screen.screen_dump();
  press_at_pause("y");
  // The files are compared only after the exit, when the run can no longer write to them.
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
  expect_terminal_left_clean();
}

void HofRunTest::expect_terminal_left_clean() {
  auto& screen = session();
  EXPECT_TRUE(same_terminal_settings(screen.terminal_settings(), screen.settings_at_start()))
      << "before: " << describe_terminal_settings(screen.settings_at_start())
      << "\nafter:  " << describe_terminal_settings(screen.terminal_settings());
  EXPECT_TRUE(screen.cursor_visible()) << "the cursor was left hidden";
  // Comparing with an empty list, rather than asking for emptiness, makes a failure print the
  // sequences found.
  EXPECT_EQ(foreign_sequences(screen.raw_output(), screen.codeset()), std::vector<std::string>{});
  EXPECT_TRUE(ends_with_the_handback(screen.raw_output()));
}

void let_crash_signals_through(PtyOptions& options) {
  constexpr std::string_view kName = "ASAN_OPTIONS=";
  constexpr std::string_view kLetThrough =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  // An entry already there is extended, since a second one of the same name would leave open which
  // the program reads. The added options come last and so override earlier values. Call this
  // before start(), which takes the options.
  for (std::string& entry : options.environment) {
    if (entry.starts_with(kName)) {
      entry += ":";
      entry += kLetThrough;
      return;
    }
  }
  options.environment.push_back(std::string(kName) + std::string(kLetThrough));
}

::testing::AssertionResult ends_with_the_handback(const std::string& received) {
  // The literals are split before 7 and 8 because a hex escape would take the digit as part of
  // itself. The optional groups are the parts that depend on the terminal; the rest must stand in
  // this order, up to the last byte.
  static const std::regex kHandback(
      "\x1b\\[m(\x1b\\(B\x0f)?(\x1b"
      "7\x1b\\[r\x1b"
      "8)?\x1b\\[\\?7h(\x1b\\[[0-9]* q)?\x1b\\[\\?25h$");
  // Forty bytes are enough: with every optional part and a one-digit cursor shape the hand-back
  // takes 30. The minimum keeps the subtraction from wrapping when less was received.
  const std::string tail =
      received.substr(received.size() - std::min<std::size_t>(received.size(), 40));
  if (std::regex_search(tail, kHandback)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no whole hand-back at the end: " << visible(tail);
}

}  // namespace hof::e2e
