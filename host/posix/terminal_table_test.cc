// The terminal's transitions as a table, without a terminal: each row puts the state in a place
// (who holds the terminal, which settings the run wants and which are in force, the command that
// runs) with the foreground in some group's hands, lets one event happen (with what the shell
// does while the run is stopped), and expects the state after it and the calls made on the
// terminal, in order, through a fake of the calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/terminal.h"
#include "screen/sequences.h"

namespace hof {
namespace {

// The process groups of the table.
constexpr int kRun = 100;
constexpr int kCommand = 200;
constexpr int kShell = 300;
constexpr int kCommandsJob = 400;  // a group of the command's own, still alive
constexpr int kGone = 500;         // a group with no process left
constexpr int kNone = 0;           // the terminal has no foreground group

std::string group_name(int group) {
  switch (group) {
    case kRun:
      return "run";
    case kCommand:
      return "command";
    case kShell:
      return "shell";
    case kCommandsJob:
      return "command's job";
    case kGone:
      return "gone";
    default:
      return std::to_string(group);
  }
}

// The operator's settings: canonical, echo, signal characters, flow control, and an output flag
// that would garble a frame (so that the lent settings differ from them).
termios operators_settings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IXOFF;
  settings.c_oflag = OPOST | ONLCR | OLCUC;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  settings.c_cc[VMIN] = 4;
  settings.c_cc[VTIME] = 7;
  return settings;
}

termios settings_of(Settings which) {
  termios settings = operators_settings();
  if (which == Settings::operators) return settings;
  settings.c_oflag = OPOST | ONLCR;
  if (which == Settings::lent) return settings;
  settings.c_iflag = ICRNL;
  settings.c_lflag = 0;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

std::string settings_name(const termios& settings) {
  if (same_settings(settings, settings_of(Settings::operators))) return "operators";
  if (same_settings(settings, settings_of(Settings::runs))) return "runs";
  if (same_settings(settings, settings_of(Settings::lent))) return "lent";
  return "others";
}

std::string signal_name(int number) { return std::string("SIG") + sigabbrev_np(number); }

// What happens while the run is stopped, one step per stop: who has the foreground when the run
// goes on, whether a SIGCONT comes at all (the system discards the stop of a run that nobody
// could continue), whether an end request came with it, and whether the shell put its own
// settings (the operator's) in place meanwhile, as bash does when a job stops.
struct WhileStopped {
  int foreground;
  bool continued = true;
  bool end_request = false;
  bool shells_settings = false;
};
constexpr int kAsItWas = -1;
const WhileStopped kDiscarded{kAsItWas, false};

// The terminal calls, made on a terminal that exists only as these fields. Queries (tcgetpgrp,
// tcgetattr, kill with 0) are answered without a note; every other call is noted in words. A
// write under the operator's output flags is noted as garbled: the terminal would show the
// bytes changed (OLCUC makes the hand-back's "ESC [ m" a "delete line").
class FakeTerminal final : public TerminalCalls {
 public:
  int foreground_group = kRun;
  termios settings = operators_settings();
  bool stalled = false;  // the terminal takes no output until its queue is thrown away
  // The terminal takes this many bytes of the next write, and then stalls; -1: no such stall.
  int takes_before_stalling = -1;
  bool end_request = false;
  bool stops_ignored = false;  // SIGTSTP ignored at the run's start
  std::deque<WhileStopped> while_stopped;
  Terminal* terminal = nullptr;
  std::vector<std::string> calls;

  int foreground(int) override { return foreground_group; }
  void set_foreground(int, int group) override {
    calls.push_back("tcsetpgrp " + group_name(group));
    foreground_group = group;
  }
  bool get_settings(int, termios& now) override {
    now = settings;
    return true;
  }
  void set_settings(int, const termios& now) override {
    calls.push_back("tcsetattr " + settings_name(now));
    settings = now;
  }
  ssize_t write(int, const char* bytes, std::size_t count) override {
    if (stalled) {
      errno = EAGAIN;
      return -1;
    }
    if (takes_before_stalling >= 0) {
      count = std::min(count, static_cast<std::size_t>(takes_before_stalling));
      takes_before_stalling = -1;
      stalled = true;
    }
    const std::string_view written(bytes, count);
    calls.push_back(
        (written == sequence::kHandback ? "write hand-back" : "write " + std::to_string(count)) +
        ((settings.c_oflag & OLCUC) != 0 ? " garbled" : ""));
    return static_cast<ssize_t>(count);
  }
  void wait_for_room(int, int wait_ms) override {
    calls.push_back("poll " + std::to_string(wait_ms) + " ms");
  }
  void discard_output(int) override {
    calls.push_back("tcflush");
    stalled = false;
  }
  int kill(int pid, int number) override {
    if (number == 0) return -pid == kGone ? ESRCH : 0;
    calls.push_back("kill " + group_name(-pid) + " " + signal_name(number));
    return 0;
  }
  int own_group() override { return kRun; }
  void stop(int number) override {
    calls.push_back("stop " + signal_name(number));
    if (while_stopped.empty()) {
      ADD_FAILURE() << "a stop that the row does not expect";
      return;
    }
    const WhileStopped step = while_stopped.front();
    while_stopped.pop_front();
    if (step.foreground != kAsItWas) foreground_group = step.foreground;
    end_request = end_request || step.end_request;
    if (step.shells_settings) settings = operators_settings();
    if (step.continued) terminal->continue_signal();
  }
  bool ignored_at_start(int number) override { return number == SIGTSTP && stops_ignored; }
  bool end_requested() override { return end_request; }
};

// An event of a row: its name, and what makes it happen.
struct Event {
  const char* name;
  void (*happen)(Terminal& terminal, FakeTerminal& fake);
};
constexpr Event kTakeOver{"take_over", [](Terminal& t, FakeTerminal&) { t.take_over(); }};
constexpr Event kGiveBack{"give_back", [](Terminal& t, FakeTerminal&) { t.give_back(); }};
constexpr Event kLendToCommand{"lend_to(command)",
                               [](Terminal& t, FakeTerminal&) { t.lend_to(kCommand); }};
constexpr Event kKeepLent{"keep_lent", [](Terminal& t, FakeTerminal&) { t.keep_lent(); }};
constexpr Event kCommandStops{"command_stopped",
                              [](Terminal& t, FakeTerminal&) { t.command_stopped(); }};
constexpr Event kTakeBack{"take_back", [](Terminal& t, FakeTerminal&) { t.take_back(); }};
// SIGTSTP at the run: Ctrl-Z in its pause, or a stop from another window.
constexpr Event kStop{"stop(SIGTSTP)", [](Terminal& t, FakeTerminal&) { t.stop(SIGTSTP); }};
// A SIGCONT from outside: after a SIGSTOP, or while a command runs; the wait loop settles it.
constexpr Event kContinue{"continue_signal, settle_continue", [](Terminal& t, FakeTerminal&) {
                            t.continue_signal();
                            t.settle_continue();
                          }};
// The wait loop settles, and no continue came.
constexpr Event kSettleAlone{"settle_continue",
                             [](Terminal& t, FakeTerminal&) { t.settle_continue(); }};
// "kill %1" after a SIGSTOP: SIGTERM, then SIGCONT.
constexpr Event kEndRequestAndContinue{"end request, continue_signal, settle_continue",
                                       [](Terminal& t, FakeTerminal& fake) {
                                         fake.end_request = true;
                                         t.continue_signal();
                                         t.settle_continue();
                                       }};
constexpr Event kCrash{"crash", [](Terminal& t, FakeTerminal&) { t.crash(); }};
constexpr Event kEnd{"end", [](Terminal& t, FakeTerminal&) { t.end(); }};
// A frame that could not go out whole: an end request came while it waited for the terminal.
constexpr Event kFrameDropped{"frame_dropped",
                              [](Terminal& t, FakeTerminal&) { t.frame_dropped(); }};

std::string describe(const TerminalState& state) {
  const char* holders[] = {"other", "run", "command", "nobody"};
  const char* settings[] = {"operators", "runs", "lent"};
  return std::string("{holder ") + holders[static_cast<int>(state.holder)] + ", wanted " +
         settings[static_cast<int>(state.wanted)] + ", in force " +
         settings[static_cast<int>(state.in_force)] + ", borrower " + group_name(state.borrower) +
         (state.command_stopped ? ", command stopped}" : "}");
}

std::string describe(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : "; ") + call;
  return "[" + text + "]";
}

// The states of the table.
constexpr TerminalState kFresh{};  // a process that has not taken the terminal over yet
constexpr TerminalState kInAPause{Holder::run, Settings::runs, Settings::runs};
constexpr TerminalState kPauseInTheBackground{Holder::other, Settings::runs, Settings::operators};
constexpr TerminalState kGivenBack{Holder::run, Settings::lent, Settings::lent};
constexpr TerminalState kLent{Holder::command, Settings::lent, Settings::lent, kCommand};
constexpr TerminalState kLentStopped{Holder::command, Settings::lent, Settings::lent, kCommand,
                                     true};
constexpr TerminalState kLentInTheBackground{Holder::other, Settings::lent, Settings::operators,
                                             kCommand};
constexpr TerminalState kCommandStoppedInTheBackground{Holder::other, Settings::lent,
                                                       Settings::operators, kCommand, true};
constexpr TerminalState kCommandEndedInTheBackground{Holder::other, Settings::lent,
                                                     Settings::operators};
constexpr TerminalState kLentToItsJob{Holder::other, Settings::lent, Settings::lent};
constexpr TerminalState kTakeOverCutShort{Holder::other, Settings::runs, Settings::lent};
constexpr TerminalState kHandedBack{Holder::nobody, Settings::runs, Settings::operators};
constexpr TerminalState kCommandStoppedLetGo{Holder::nobody, Settings::lent, Settings::operators,
                                             kCommand, true};
constexpr TerminalState kCrashedDuringACommand{Holder::nobody, Settings::lent, Settings::operators,
                                               kCommand};
constexpr TerminalState kCrashedBesideTheCommandsJob{Holder::nobody, Settings::lent, Settings::lent,
                                                     kCommand};
constexpr TerminalState kLetGo{Holder::nobody, Settings::runs, Settings::runs};
constexpr TerminalState kEnded{Holder::other, Settings::operators, Settings::operators};

struct Row {
  std::string story;
  TerminalState before;
  int foreground;  // the foreground group before the event
  Event event;
  std::vector<WhileStopped> while_stopped;
  TerminalState after;
  std::vector<std::string> calls;
  int conditions = 0;  // of the kinds below
  // The settings that the terminal holds before the event, when they are not those the state
  // has in force (the shell's, after a SIGSTOP).
  std::optional<Settings> terminal_holds = std::nullopt;
};

// The conditions of a row, beside its state and its foreground.
constexpr int kStalled = 1;       // the terminal takes no output until its queue is discarded
constexpr int kStopsIgnored = 2;  // SIGTSTP was ignored at the run's start
constexpr int kNoTerminal = 4;    // the run has no controlling terminal
constexpr int kEndRequested = 8;  // a request to end the run has arrived
// The terminal takes the first bytes of the next write, then no more until its queue is
// discarded.
constexpr int kStallsMidway = 16;
// Someone changed the terminal's output flags from outside while the run was stopped ("stty
// olcuc" from another window): the terminal holds its settings with the operator's output flags.
constexpr int kOutputFlagsChanged = 32;
// The bytes of the hand-back that the terminal takes before it stalls midway.
constexpr int kTakenBeforeTheStall = 7;

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // clang-format off
      // The take-over, at the start and after a command.
      {"at the start, in the foreground",
       kFresh, kRun, kTakeOver, {}, kInAPause, {"tcsetattr runs"}},
      {"at the start in the background: stops until brought to the foreground",
       kFresh, kShell, kTakeOver, {{kRun}}, kInAPause, {"stop SIGTTOU", "tcsetattr runs"}},
      {"at the start in the background, sent on with bg first",
       kFresh, kShell, kTakeOver, {{kShell}, {kRun}}, kInAPause,
       {"stop SIGTTOU", "stop SIGTTOU", "tcsetattr runs"}},
      {"at the start in the background, kill %1 while it waits",
       kFresh, kShell, kTakeOver, {{kShell, true, true}}, kPauseInTheBackground,
       {"stop SIGTTOU"}},
      {"at the start in the background, where nobody could bring it to the foreground",
       kFresh, kShell, kTakeOver, {kDiscarded}, kPauseInTheBackground, {"stop SIGTTOU"}},
      {"at the start, the terminal without a foreground group",
       kFresh, kNone, kTakeOver, {}, kPauseInTheBackground, {}},
      {"after a command, the foreground taken back",
       kGivenBack, kRun, kTakeOver, {}, kInAPause, {"tcsetattr runs"}},
      {"after a command that ended in the background: stops until fg",
       kCommandEndedInTheBackground, kShell, kTakeOver, {{kRun}}, kInAPause,
       {"stop SIGTTOU", "tcsetattr runs"}},
      {"after a command that left the foreground to its own job, where nobody can continue the "
       "run: the foreground taken back",
       kLentToItsJob, kCommandsJob, kTakeOver, {kDiscarded}, kInAPause,
       {"stop SIGTTOU", "tcsetpgrp run", "tcsetattr runs"}},
      {"after a command that left the foreground to its own job, an end request waits",
       kLentToItsJob, kCommandsJob, kTakeOver, {}, kTakeOverCutShort, {}, kEndRequested},

      // Around a command.
      {"the give-back for a command",
       kInAPause, kRun, kGiveBack, {}, kGivenBack, {"tcsetattr lent"}},
      {"the give-back from the background leaves the shell's settings",
       kPauseInTheBackground, kShell, kGiveBack, {}, kCommandEndedInTheBackground, {}},
      {"lent: the command took the foreground at its start",
       kGivenBack, kCommand, kLendToCommand, {}, kLent, {}},
      {"lent: the command did not take the foreground itself",
       kGivenBack, kRun, kLendToCommand, {}, kLent, {"tcsetpgrp command"}},
      {"lent from the background: the foreground stays the shell's",
       kCommandEndedInTheBackground, kShell, kLendToCommand, {}, kLentInTheBackground, {}},
      {"kept lent: a fg gave the run's group the foreground",
       kLent, kRun, kKeepLent, {}, kLent, {"tcsetpgrp command"}},
      {"kept lent: the command stopped with the run goes on",
       kLentStopped, kRun, kKeepLent, {}, kLent,
       {"tcsetpgrp command", "kill command SIGCONT"}},
      {"kept lent: the command stopped, the shell has the terminal",
       kCommandStoppedInTheBackground, kShell, kKeepLent, {}, kCommandStoppedInTheBackground,
       {}},
      {"kept lent without a terminal: the command's group always goes on",
       kLentStopped, kNone, kKeepLent, {}, kLent, {"kill command SIGCONT"}, kNoTerminal},
      {"taken back from the command",
       kLent, kCommand, kTakeBack, {}, kGivenBack, {"tcsetpgrp run"}},
      {"taken back from a group with no process left",
       kGivenBack, kGone, kTakeBack, {}, kGivenBack, {"tcsetpgrp run"}},
      {"not taken back from the shell",
       kLentInTheBackground, kShell, kTakeBack, {}, kCommandEndedInTheBackground, {}},
      {"not taken back from the command's own job",
       kLent, kCommandsJob, kTakeBack, {}, kLentToItsJob, {}},

      // A command stopped at the terminal (Ctrl-Z): the run stops with it.
      {"the command stops, fg",
       kLent, kCommand, kCommandStops, {{kRun}}, kLent,
       {"tcsetpgrp run", "write hand-back", "tcsetattr operators", "stop SIGTSTP",
        "tcsetattr lent", "tcsetpgrp command", "kill command SIGCONT"}},
      {"the command stops, bg",
       kLent, kCommand, kCommandStops, {{kShell}}, kCommandStoppedInTheBackground,
       {"tcsetpgrp run", "write hand-back", "tcsetattr operators", "stop SIGTSTP"}},
      {"the command stops, kill %1",
       kLent, kCommand, kCommandStops, {{kShell, true, true}}, kCommandStoppedLetGo,
       {"tcsetpgrp run", "write hand-back", "tcsetattr operators", "stop SIGTSTP"}},
      {"the command stops where nobody can continue the run: it goes on at once",
       kLent, kCommand, kCommandStops, {kDiscarded}, kLent,
       {"tcsetpgrp run", "write hand-back", "tcsetattr operators", "stop SIGTSTP",
        "tcsetattr lent", "tcsetpgrp command", "kill command SIGCONT"}},
      {"the command stops, SIGTSTP ignored at the run's start",
       kLent, kCommand, kCommandStops, {}, kLent,
       {"tcsetpgrp run", "tcsetpgrp command", "kill command SIGCONT"}, kStopsIgnored},
      {"the command stops, the run has the foreground: the command goes on at once",
       kLent, kRun, kCommandStops, {}, kLent, {"tcsetpgrp command", "kill command SIGCONT"}},

      // A stop of the run (Ctrl-Z in its pause, or from another window).
      {"stopped in a pause, fg",
       kInAPause, kRun, kStop, {{kRun}}, kInAPause,
       {"write hand-back", "tcsetattr operators", "stop SIGTSTP", "tcsetattr runs"}},
      {"stopped in a pause, bg, then fg",
       kInAPause, kRun, kStop, {{kShell}, {kRun}}, kInAPause,
       {"write hand-back", "tcsetattr operators", "stop SIGTSTP", "stop SIGTTOU",
        "tcsetattr runs"}},
      {"stopped in a pause, kill %1",
       kInAPause, kRun, kStop, {{kShell, true, true}}, kHandedBack,
       {"write hand-back", "tcsetattr operators", "stop SIGTSTP"}},
      {"stopped in a pause where nobody can continue the run",
       kInAPause, kRun, kStop, {kDiscarded}, kInAPause,
       {"write hand-back", "tcsetattr operators", "stop SIGTSTP", "tcsetattr runs"}},
      {"stopped on a stalled link: the queued output thrown away for the hand-back",
       kInAPause, kRun, kStop, {{kRun}}, kInAPause,
       {"tcflush", "write hand-back", "tcsetattr operators", "stop SIGTSTP", "tcsetattr runs"},
       kStalled},
      {"stopped while the command runs, fg, the shell's settings put in meanwhile",
       kLent, kCommand, kStop, {{.foreground = kRun, .shells_settings = true}}, kLent,
       {"stop SIGTSTP", "tcsetattr lent", "tcsetpgrp command"}},
      {"stopped while the command runs, bg",
       kLent, kCommand, kStop, {{kShell}}, kLentInTheBackground, {"stop SIGTSTP"}},
      {"stopped before the take-over",
       kFresh, kRun, kStop, {{kRun}}, kFresh, {"stop SIGTSTP"}},

      // A continue from outside: after a SIGSTOP, which runs no handler, or while a command runs.
      {"SIGSTOP in a pause, fg, the shell's settings in place",
       kInAPause, kRun, kContinue, {}, kInAPause,
       {"tcsetattr runs"}, 0, Settings::operators},
      {"SIGSTOP in a pause, fg, the settings untouched",
       kInAPause, kRun, kContinue, {}, kInAPause, {}},
      {"SIGSTOP in a pause, bg, then fg",
       kInAPause, kShell, kContinue, {{kRun}}, kInAPause,
       {"stop SIGTTOU", "tcsetattr runs"}, 0, Settings::operators},
      {"SIGSTOP in a pause, bg, where nobody can continue the run: it goes on without the terminal",
       kInAPause, kShell, kContinue, {kDiscarded}, kPauseInTheBackground,
       {"stop SIGTTOU"}, 0, Settings::operators},
      {"SIGSTOP in a pause, kill %1 and fg",
       kInAPause, kRun, kEndRequestAndContinue, {}, kLetGo, {"write hand-back"}},
      {"SIGSTOP in a pause, kill %1 in the background",
       kInAPause, kShell, kEndRequestAndContinue, {}, kHandedBack,
       {}, 0, Settings::operators},
      {"SIGSTOP in a pause, fg, only the output flags changed from outside",
       kInAPause, kRun, kContinue, {}, kInAPause, {"tcsetattr runs"}, kOutputFlagsChanged},
      {"SIGSTOP while the command runs, fg, only the output flags changed from outside",
       kLent, kRun, kContinue, {}, kLent, {"tcsetattr lent", "tcsetpgrp command"},
       kOutputFlagsChanged},
      {"SIGSTOP while the command runs, fg, the settings untouched",
       kLent, kRun, kContinue, {}, kLent, {"tcsetpgrp command"}},
      {"SIGSTOP while the command runs, continued while the command keeps the foreground",
       kLent, kCommand, kContinue, {}, kLent, {}},
      {"SIGSTOP while the command runs, bg: nothing changed from the background",
       kLent, kShell, kContinue, {}, kLentInTheBackground, {}, kOutputFlagsChanged},
      {"bg, then fg while the command runs stopped",
       kCommandStoppedInTheBackground, kRun, kContinue, {}, kLent,
       {"tcsetattr lent", "tcsetpgrp command", "kill command SIGCONT"}, 0, Settings::operators},
      {"the wait loop settles, no continue came",
       kInAPause, kRun, kSettleAlone, {}, kInAPause, {}},

      // A crash.
      {"a crash in a pause",
       kInAPause, kRun, kCrash, {}, kHandedBack,
       {"write hand-back", "tcsetattr operators"}},
      {"a crash on a link that stalls midway through the hand-back: the whole of it after the "
       "discard",
       kInAPause, kRun, kCrash, {}, kHandedBack,
       {"write 7", "tcflush", "write hand-back", "tcsetattr operators"}, kStallsMidway},
      {"a crash while the command runs: its group ended, the terminal taken back and given back",
       kLent, kCommand, kCrash, {}, kCrashedDuringACommand,
       {"kill command SIGTERM", "kill command SIGCONT", "tcsetpgrp run", "write hand-back",
        "tcsetattr operators"}},
      {"a crash while the command's own job has the foreground: the job's terminal untouched",
       kLent, kCommandsJob, kCrash, {}, kCrashedBesideTheCommandsJob,
       {"kill command SIGTERM", "kill command SIGCONT"}},
      {"a crash in the background during a command, another job's output queued: untouched",
       kLentInTheBackground, kShell, kCrash, {}, kCrashedDuringACommand,
       {"kill command SIGTERM", "kill command SIGCONT"}, kStalled},

      // The end, normal or on a request.
      {"the end in the foreground",
       kGivenBack, kRun, kEnd, {}, kEnded,
       {"tcsetattr lent", "write hand-back", "tcsetattr operators"}},
      {"the end on a stalled link",
       kGivenBack, kRun, kEnd, {}, kEnded,
       {"tcsetattr lent", "poll 250 ms", "tcflush", "write hand-back", "tcsetattr operators"},
       kStalled},
      {"the end on a link that stalls midway through the hand-back: the whole of it after the "
       "discard",
       kGivenBack, kRun, kEnd, {}, kEnded,
       {"tcsetattr lent", "write 7", "poll 250 ms", "tcflush", "write hand-back",
        "tcsetattr operators"},
       kStallsMidway},
      {"the end in the background",
       kCommandEndedInTheBackground, kShell, kEnd, {}, kEnded, {}},
      {"the end let go of after kill %1 and fg",
       kLetGo, kRun, kEnd, {}, kEnded,
       {"tcsetattr lent", "write hand-back", "tcsetattr operators"}, kEndRequested},

      // A frame dropped: an end request came while it waited for a terminal that took no more.
      {"a frame dropped on a stalled link in a pause: the queue discarded for the hand-back",
       kInAPause, kRun, kFrameDropped, {}, kInAPause, {"poll 250 ms", "tcflush", "write hand-back"},
       kStalled | kEndRequested},
      {"a frame dropped after kill %1 in the background: nothing written to the shell's terminal",
       kHandedBack, kShell, kFrameDropped, {}, kHandedBack, {}, kEndRequested},
      {"a frame of the command's output dropped: what the command's group queued stays, and the "
       "end is not held up",
       kLent, kCommand, kFrameDropped, {}, kLent, {}, kStalled | kEndRequested},
      // clang-format on
  };
  return table;
}

// Each row's event takes the state it starts from to the state that the row expects, with the
// terminal calls that it expects, in order.
TEST(TerminalTransitions, EachEventMovesTheStateAndCallsTheTerminalAsItsRowSays) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.story);
    FakeTerminal fake;
    Terminal terminal(fake, (row.conditions & kNoTerminal) != 0 ? -1 : 3);
    fake.terminal = &terminal;
    if (row.before != kFresh) terminal.enter(row.before);
    fake.settings = settings_of(row.terminal_holds.value_or(row.before.in_force));
    if ((row.conditions & kOutputFlagsChanged) != 0) {
      fake.settings.c_oflag = operators_settings().c_oflag;
    }
    fake.foreground_group = row.foreground;
    fake.stalled = (row.conditions & kStalled) != 0;
    if ((row.conditions & kStallsMidway) != 0) fake.takes_before_stalling = kTakenBeforeTheStall;
    fake.stops_ignored = (row.conditions & kStopsIgnored) != 0;
    fake.end_request = (row.conditions & kEndRequested) != 0;
    fake.while_stopped.assign(row.while_stopped.begin(), row.while_stopped.end());

    row.event.happen(terminal, fake);
    EXPECT_EQ(describe(terminal.state()), describe(row.after)) << row.event.name;
    EXPECT_EQ(describe(fake.calls), describe(row.calls)) << row.event.name;
    EXPECT_TRUE(fake.while_stopped.empty()) << "fewer stops than the row expects";
  }
}

// The run may draw while it holds the terminal or lends it, and the foreground is its group's
// or the command's: not while someone else has it, and not while it is stopped or lets go.
TEST(TerminalTransitions, WhatTheRunMayDraw) {
  struct Case {
    TerminalState state;
    int foreground;
    bool may_draw;
  };
  const Case cases[] = {
      {kInAPause, kRun, true},
      {kInAPause, kShell, false},
      {kGivenBack, kRun, true},
      {kLent, kCommand, true},
      {kLent, kRun, true},
      {kLent, kCommandsJob, false},
      {kLentInTheBackground, kRun, false},
      {kLetGo, kRun, false},
      {kHandedBack, kRun, false},
      {kFresh, kRun, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.state) + " with the foreground " + group_name(c.foreground));
    FakeTerminal fake;
    Terminal terminal(fake, 3);
    if (c.state != kFresh) terminal.enter(c.state);
    fake.foreground_group = c.foreground;
    fake.calls.clear();
    EXPECT_EQ(terminal.may_draw(), c.may_draw);
    EXPECT_EQ(describe(terminal.state()), describe(c.state)) << "the question changed the state";
    EXPECT_EQ(fake.calls, std::vector<std::string>{}) << "the question changed the terminal";
  }
}

// Continues and resizes each ask for one full redraw; a continue that a stop settles itself
// leaves nothing for the wait loop to settle.
TEST(TerminalTransitions, RedrawsAndContinuesSettledOnce) {
  FakeTerminal fake;
  Terminal terminal(fake, 3);
  fake.terminal = &terminal;
  terminal.take_over();
  EXPECT_FALSE(terminal.take_redraw());
  terminal.window_changed();
  terminal.window_changed();
  EXPECT_TRUE(terminal.take_redraw());
  EXPECT_FALSE(terminal.take_redraw());

  fake.while_stopped = {{kRun}};
  terminal.stop(SIGTSTP);
  EXPECT_TRUE(terminal.take_redraw());
  fake.calls.clear();
  fake.settings = operators_settings();  // were a continue left over, this would be taken over
  terminal.settle_continue();
  EXPECT_EQ(fake.calls, std::vector<std::string>{}) << "the stop's own continue settled again";

  terminal.continue_signal();
  terminal.continue_signal();
  terminal.settle_continue();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"tcsetattr runs"});
  terminal.settle_continue();
  EXPECT_EQ(fake.calls, std::vector<std::string>{"tcsetattr runs"}) << "two settles of one";
}

}  // namespace
}  // namespace hof
