// The real run of hofrepair in a pseudo-terminal of 25 x 80, measured as an operator meets it:
//
//   whole_run_bench keys HOFREPAIR FOLDER [RUNS]
//       The time from each key to its complete screen: the first key (the information screen's
//       wait) to the screen of the second wait, the second key to the last screen (NEWHOF.ANS
//       shown through the command). Each key is pressed in the wait (150 to 300 ms after its
//       screen is complete, at a random moment of the timer's tick) and at once (as the screen
//       completes). Prints the median of RUNS runs (15 unless told) of each, in milliseconds.
//   whole_run_bench wire HOFREPAIR FOLDER SET [RUNS]
//       The bytes that reach the terminal for a whole run, each key pressed when its screen has
//       settled, with TERM=xterm-256color in the character set SET (utf8, cp437 or ascii: the
//       C locale). Prints the median of RUNS runs (3 unless told).
//   whole_run_bench cpu HOFREPAIR FOLDER MEASURED_RUN [RUNS]
//       The processor time of a whole run (hofrepair and hofcmd) beside that of
//       `dd if=ZUZAVU.VUZ of=/dev/null bs=512`, run in turns, RUNS pairs (5 unless told) after
//       one of each to warm the page cache; prints both medians in milliseconds and the largest
//       peak memory of the runs in kilobytes.
//
// FOLDER holds ZUZAVU.VUZ; the run writes its new files there. The complete screens are those of
// a first run that lets each screen settle. Every wait has a bound; a run that misses one is
// reported and left out.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/pty_session.h"

namespace {

using hof::e2e::kFirstPrompt;
using hof::e2e::kSecondPrompt;
using hof::e2e::PtyOptions;
using hof::e2e::PtySession;
using hof::e2e::TerminalCodeset;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kSettled{250};     // no output for this long: the screen is at rest
constexpr milliseconds kBound{120000};    // the longest wait of any step (a 2 GB bulletin read)
constexpr milliseconds kKeyBound{10000};  // a key's screen, on the small bulletins

using Screen = std::vector<std::string>;

struct RunSetting {
  std::string hofrepair;
  std::string folder;
  TerminalCodeset codeset = TerminalCodeset::utf8;
  std::vector<std::string> prefix;  // what the program is started through
};

PtyOptions options_for(const RunSetting& setting) {
  PtyOptions options;
  options.argv = setting.prefix;
  options.argv.push_back(setting.hofrepair);
  options.working_directory = setting.folder;
  const char* locale = setting.codeset == TerminalCodeset::cp437   ? "en_US.CP437"
                       : setting.codeset == TerminalCodeset::ascii ? "C"
                                                                   : "C.UTF-8";
  options.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color",
                         std::string("LANG=") + locale};
  options.codeset = setting.codeset;
  return options;
}

Screen screen_of(const PtySession& session) {
  Screen rows;
  for (int row = 1; row <= session.rows(); ++row) rows.push_back(session.screen_row(row));
  return rows;
}

bool shows(const PtySession& session, const Screen& screen) {
  for (int row = session.rows(); row >= 1; --row) {
    if (session.screen_row(row) != screen[static_cast<std::size_t>(row - 1)]) return false;
  }
  return true;
}

// Waits for the text, then until the program has sent nothing for a while.
bool settle(PtySession& session, std::string_view text) {
  if (!session.wait_for_text(text, kBound)) return false;
  for (;;) {
    const std::size_t before = session.raw_output().size();
    session.pump_for(kSettled);
    if (session.raw_output().size() == before) return true;
  }
}

// A run with each key pressed when its screen has settled: its screens (the two waits' and the
// last) and the bytes sent to the terminal.
struct SettledRun {
  std::vector<Screen> screens;
  std::size_t bytes = 0;
};

std::optional<SettledRun> settled_run(const RunSetting& setting) {
  PtySession session(options_for(setting));
  SettledRun run;
  if (!settle(session, kFirstPrompt)) return std::nullopt;
  run.screens.push_back(screen_of(session));
  session.send_keys("\r");
  if (!settle(session, kSecondPrompt)) return std::nullopt;
  run.screens.push_back(screen_of(session));
  session.send_keys("\r");
  if (session.wait_for_exit(kBound) != 0) return std::nullopt;
  run.screens.push_back(screen_of(session));
  run.bytes = session.raw_output().size();
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

int keys(const RunSetting& setting, int runs) {
  const auto complete = settled_run(setting);
  if (!complete) {
    std::fprintf(stderr, "keys: the run did not reach its screens\n");
    return 1;
  }
  const std::vector<Screen>& screens = complete->screens;
  std::mt19937 random(26);
  std::uniform_int_distribution<int> in_the_wait(150, 300);
  for (const bool at_once : {false, true}) {
    std::vector<double> first;
    std::vector<double> second;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
      PtySession session(options_for(setting));
      std::vector<double> latencies;
      if (!session.wait_until([&] { return shows(session, screens[0]); }, kKeyBound)) {
        ++missed;
        continue;
      }
      for (std::size_t key = 1; key <= 2; ++key) {
        const milliseconds delay{at_once ? 2 : in_the_wait(random)};
        session.pump_for(delay);
        session.send_keys("\r");
        const auto pressed = Clock::now();
        if (!session.wait_until([&] { return shows(session, screens[key]); }, kKeyBound)) {
          break;
        }
        latencies.push_back(milliseconds_between(pressed, Clock::now()));
      }
      if (latencies.size() != 2) {
        session.send_keys("\r\r");  // a key taken for typed ahead: the run goes on all the same
      }
      session.wait_for_exit(kKeyBound);
      if (latencies.size() != 2) {
        ++missed;
        continue;
      }
      first.push_back(latencies[0]);
      second.push_back(latencies[1]);
    }
    const char* mode = at_once ? "at_once" : "in_the_wait";
    std::printf("first_key_%s %.2f\n", mode, median(first));
    std::printf("second_key_%s %.2f\n", mode, median(second));
    if (missed > 0) std::printf("missed_%s %d\n", mode, missed);
  }
  return 0;
}

int wire(const RunSetting& setting, int runs) {
  std::vector<double> bytes;
  for (int run = 0; run < runs; ++run) {
    if (const auto settled = settled_run(setting)) {
      bytes.push_back(static_cast<double>(settled->bytes));
    }
  }
  if (bytes.empty()) {
    std::fprintf(stderr, "wire: no run completed\n");
    return 1;
  }
  std::printf("bytes %.0f\n", median(bytes));
  return 0;
}

struct Cost {
  double cpu_ms = 0;
  long peak_kb = 0;
};

std::optional<Cost> read_cost(const std::string& path) {
  std::ifstream in(path);
  long long microseconds = 0;
  long peak = 0;
  if (!(in >> microseconds >> peak)) return std::nullopt;
  return Cost{static_cast<double>(microseconds) / 1000.0, peak};
}

// dd of the bulletin, started as the run is, through measured_run.
std::optional<Cost> dd_run(const RunSetting& setting, const std::string& measured_run,
                           const std::string& out) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(setting.folder.c_str()) != 0) _exit(127);
    execl(measured_run.c_str(), measured_run.c_str(), out.c_str(), "dd", "if=ZUZAVU.VUZ",
          "of=/dev/null", "bs=512", "status=none", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || status != 0) return std::nullopt;
  return read_cost(out);
}

int cpu(RunSetting setting, const std::string& measured_run, int runs) {
  const std::string out = setting.folder + "/../measured.txt";
  setting.prefix = {measured_run, out};
  std::vector<double> run_ms;
  std::vector<double> dd_ms;
  long peak_kb = 0;
  for (int run = 0; run <= runs; ++run) {
    const bool warming = run == 0;
    if (!settled_run(setting)) {
      std::fprintf(stderr, "cpu: a run did not complete\n");
      return 1;
    }
    const auto run_cost = read_cost(out);
    const auto dd_cost = dd_run(setting, measured_run, out);
    if (!run_cost || !dd_cost) {
      std::fprintf(stderr, "cpu: no cost measured\n");
      return 1;
    }
    peak_kb = std::max(peak_kb, run_cost->peak_kb);
    if (warming) continue;
    run_ms.push_back(run_cost->cpu_ms);
    dd_ms.push_back(dd_cost->cpu_ms);
  }
  std::printf("run_ms %.1f\n", median(run_ms));
  std::printf("dd_ms %.1f\n", median(dd_ms));
  std::printf("peak_kb %ld\n", peak_kb);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: whole_run_bench keys HOFREPAIR FOLDER [RUNS]\n"
               "       whole_run_bench wire HOFREPAIR FOLDER utf8|cp437|ascii [RUNS]\n"
               "       whole_run_bench cpu HOFREPAIR FOLDER MEASURED_RUN [RUNS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string command = argv[1];
  RunSetting setting;
  setting.hofrepair = argv[2];
  setting.folder = argv[3];
  const auto count = [&](int at, int otherwise) {
    return argc > at ? std::stoi(argv[at]) : otherwise;
  };
  if (command == "keys") return keys(setting, count(4, 15));
  if (command == "wire" && argc >= 5) {
    const std::string set = argv[4];
    setting.codeset = set == "cp437"   ? TerminalCodeset::cp437
                      : set == "ascii" ? TerminalCodeset::ascii
                                       : TerminalCodeset::utf8;
    return wire(setting, count(5, 3));
  }
  if (command == "cpu" && argc >= 5) return cpu(setting, argv[4], count(5, 5));
  return usage();
}
