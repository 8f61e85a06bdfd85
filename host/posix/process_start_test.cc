// Tests of the POSIX process starter: output through the sink, the environment handed over,
// the default signal handling of the program started, and the start failures told apart; the
// program's process group and the terminal's foreground, a background process left holding the
// output, a program that stops without a terminal, and an end request that ends the program's
// whole group.
#include "host/process_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/child_terminal.h"
#include "tests/support/files.h"
#include "tests/support/process_stat.h"

namespace hof {
namespace {

struct Started {
  StartFailure failure;
  std::string output;
};

Started run_with_sink(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) {
  Started result{StartFailure::none, ""};
  const OutputSink sink = [&](std::string_view bytes) { result.output.append(bytes); };
  result.failure = make_posix_process_starter()->run(path, arguments, environment, &sink);
  return result;
}

// Standard output and standard error both reach the sink; an exit status is no failure.
TEST(PosixProcessStarter, OutputAndErrorsToTheSink) {
  const Started run = run_with_sink("/bin/sh", {"-c", "printf out; printf ' err' >&2; exit 3"});
  EXPECT_EQ(run.failure, StartFailure::none);
  EXPECT_EQ(run.output, "out err");
}

// The program gets exactly the environment given, in order.
TEST(PosixProcessStarter, HandsOverTheEnvironment) {
  const Started run = run_with_sink("/usr/bin/env", {}, {"COMSPEC=/x/cmd", "B=2"});
  EXPECT_EQ(run.failure, StartFailure::none);
  EXPECT_EQ(run.output, "COMSPEC=/x/cmd\nB=2\n");
}

// A path that names no program, a folder or a file that is not a program: "other".
TEST(PosixProcessStarter, StartFailuresAreOther) {
  namespace fs = std::filesystem;
  const ScratchFolder scratch;
  const fs::path text = scratch.path() / "not-a-program";
  std::ofstream(text) << "not a program\n";
  fs::permissions(text, fs::perms::owner_all);
  const fs::path folder = scratch.path() / "a-folder";
  fs::create_directory(folder);
  for (const fs::path& path : {fs::path("/no/such/program"), folder, text}) {
    const Started run = run_with_sink(path.string(), {});
    EXPECT_EQ(run.failure, StartFailure::other) << path;
    EXPECT_EQ(run.output, "");
  }
}

// A start refused for a process limit (EAGAIN) is "other", not a lack of memory. Root is not
// bound by the limit, so as root the start runs in a child that has given root up.
TEST(PosixProcessStarter, ProcessLimitIsOther) {
  const int status = exit_status_of_child([] {
    if (!give_up_root()) return kChildCannotDropRoot;
    const rlimit no_processes{0, 0};
    if (setrlimit(RLIMIT_NPROC, &no_processes) != 0) return 100;
    return static_cast<int>(make_posix_process_starter()->run("/bin/true", {}, {}, nullptr));
  });
  if (status == kChildCannotDropRoot) GTEST_SKIP() << "running as root and cannot give it up";
  EXPECT_EQ(status, static_cast<int>(StartFailure::other));
}

// The program's environment is the process's own, and the default interpreter is the hofcmd
// beside the running program.
TEST(PosixProcessStarter, EnvironmentAndDefaultInterpreter) {
  const auto starter = make_posix_process_starter();
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    const std::vector<std::string> environment = starter->environment();
    EXPECT_NE(std::find(environment.begin(), environment.end(), std::string("PATH=") + path),
              environment.end());
  }
  const std::filesystem::path interpreter = starter->default_interpreter();
  EXPECT_EQ(interpreter.filename(), "hofcmd");
  EXPECT_EQ(interpreter.parent_path(), std::filesystem::canonical("/proc/self/exe").parent_path());
}

// The numbers in a program's output, in order.
std::vector<long> numbers_in(const std::string& output) {
  std::istringstream words(output);
  std::vector<long> numbers;
  for (long number = 0; words >> number;) numbers.push_back(number);
  return numbers;
}

// Whether a process of the group is still alive (a zombie is not).
bool group_has_live_member(pid_t group) {
  for (const pid_t process : all_processes()) {
    const std::optional<ProcessStat> stat = process_stat(process);
    if (stat && stat->group == group && stat->state != 'Z' && stat->state != 'X') return true;
  }
  return false;
}

bool wait_until_group_gone(pid_t group) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (group_has_live_member(group)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits until the process has ended (it is a zombie, not yet reaped, or gone).
bool wait_until_ended(pid_t process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const std::optional<ProcessStat> stat = process_stat(process);
    if (!stat || stat->state == 'Z') return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Runs the checks in a child that starts a session of its own without a terminal.
template <typename Checks>
int status_of_detached_child(Checks&& checks) {
  return exit_status_of_child([&] {
    if (setsid() < 0) return kChildSetupFailed;
    ChildChecks check;
    checks(check);
    return check.status();
  });
}

// The program runs in a process group of its own: its number is the program's, not ours.
TEST(PosixProcessStarter, ProgramHasAProcessGroupOfItsOwn) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    const Started run = run_with_sink("/bin/sh", {"-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat)"});
    const std::vector<long> numbers = numbers_in(run.output);
    if (!check(numbers.size() == 2, "the program told \"" + run.output + "\"")) return;
    check(numbers[1] == numbers[0], "the program's group is not its own");
    check(numbers[1] != getpgrp(), "the program is in our group");
  })));
}

// With the terminal's foreground, the run hands it to the program's group while the program runs
// and takes it back afterwards, also when the path names no program; from the background it
// leaves the terminal to the group that has it.
TEST(PosixProcessStarter, ProgramHasTheTerminalWhileItRuns) {
  struct Case {
    std::string story;
    bool in_the_foreground;
    std::string program;
  };
  const Case cases[] = {
      {"a program started in the foreground", true, "/bin/sh"},
      {"a path that names no program, in the foreground", true, "/no/such/program"},
      {"a program started from the background", false, "/bin/sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(child_passed(status_of_child_on_terminal([&](ChildTerminal& tty,
                                                             ChildChecks& check) {
      const pid_t other = c.in_the_foreground ? 0 : start_other_group();
      if (other != 0) tty.hand_foreground_to(other);
      const pid_t foreground = c.in_the_foreground ? getpgrp() : other;
      // The program tells its number and the terminal's foreground group.
      const Started run =
          run_with_sink(c.program, {"-c", "echo $$ $(cut -d' ' -f8 /proc/$$/stat)"});
      if (c.program == "/bin/sh") {
        const std::vector<long> numbers = numbers_in(run.output);
        if (check(numbers.size() == 2, "the program told \"" + run.output + "\"")) {
          check(numbers[1] == (c.in_the_foreground ? numbers[0] : other),
                "the foreground while the program ran is group " + std::to_string(numbers[1]));
        }
      } else {
        check(run.failure == StartFailure::other, "the start did not fail");
      }
      check(tcgetpgrp(tty.subsidiary()) == foreground,
            "the foreground afterwards is group " + std::to_string(tcgetpgrp(tty.subsidiary())));
      if (other != 0) end_other_group(other);
    })));
  }
}

// The program has ended when it has ended: what it wrote is all passed on, and a background
// process that it left holding the output pipe is not waited for (the child's bound would cut
// such a wait short).
TEST(PosixProcessStarter, BackgroundProcessHoldingTheOutputIsNotWaitedFor) {
  struct Case {
    std::string story;
    std::string script;
    std::string output;
  };
  const Case cases[] = {
      {"a line", "echo hi", "hi\n"},
      {"more than one read takes", "head -c 50000 /dev/zero | tr '\\0' h", std::string(50000, 'h')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const ScratchFolder scratch;
    const std::string pid_file = (scratch.path() / "background.pid").string();
    EXPECT_TRUE(child_passed(status_of_detached_child([&](ChildChecks& check) {
      const Started run =
          run_with_sink("/bin/sh", {"-c", c.script + "; sleep 60 & echo $! > " + pid_file},
                        {"PATH=/usr/bin:/bin"});
      check(run.failure == StartFailure::none, "the start failed");
      check(run.output == c.output, "the output was " + std::to_string(run.output.size()) +
                                        " bytes, not " + std::to_string(c.output.size()));
      std::ifstream file(pid_file);
      pid_t background = 0;
      if (check(static_cast<bool>(file >> background), "the background process is not known")) {
        check(kill(background, SIGKILL) == 0, "the background process had ended already");
      }
    })));
  }
}

// Nor does a background process that goes on writing into the pipe faster than the run passes
// the bytes on (here to a slow sink, as to a slow terminal): what waits in the pipe when the
// program ends is passed on, and no more.
TEST(PosixProcessStarter, BackgroundWriterDoesNotHoldTheRunUp) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    std::string output;
    const OutputSink slow_sink = [&](std::string_view bytes) {
      output.append(bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // "yes" ends once the pipe has no reader, when the child ends.
    make_posix_process_starter()->run("/bin/sh", {"-c", "echo hi; yes & sleep 0.2"},
                                      {"PATH=/usr/bin:/bin"}, &slow_sink);
    check(output.starts_with("hi\n") && output.find_first_not_of("y\n", 3) == std::string::npos,
          "other output than the program's line and the background's");
  })));
}

// The sink is asked to show the output (a call with no bytes) while the program still runs:
// once its output comes to rest, and while a program keeps writing without a pause. Here the
// program waits for the show (a file that the sink makes on it) before it goes on, for at most
// ten seconds; a show that comes only at the end comes too late.
TEST(PosixProcessStarter, OutputShownWhileTheProgramRuns) {
  struct Case {
    std::string story;
    std::string script;  // the program; "$0" is the file that the sink makes on a show
  };
  const Case cases[] = {
      {"output that comes to rest",
       "printf before; i=0; while [ ! -e \"$0\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
       "i=$((i+1)); done; printf after"},
      {"output that keeps coming",
       "yes before & i=0; while [ ! -e \"$0\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
       "i=$((i+1)); done; kill $!; wait; printf after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const ScratchFolder scratch;
    const std::string shown = (scratch.path() / "shown").string();
    EXPECT_TRUE(child_passed(status_of_detached_child([&](ChildChecks& check) {
      std::string output;
      std::size_t before_the_show = std::string::npos;  // the bytes that had come by then
      const OutputSink sink = [&](std::string_view bytes) {
        output.append(bytes);
        if (!bytes.empty() || output.empty() || before_the_show != std::string::npos) return;
        before_the_show = output.size();
        write_file(shown, "");
      };
      make_posix_process_starter()->run("/bin/sh", {"-c", c.script, shown}, {"PATH=/usr/bin:/bin"},
                                        &sink);
      check(output.starts_with("before") && output.ends_with("after"),
            "the program's output was not passed on");
      check(before_the_show != std::string::npos && before_the_show < output.size() &&
                output.find("after") >= before_the_show,
            "no show while the program ran");
    })));
  }
}

// What the program wrote before it ended is passed on whole, also what is still in the pipe
// when the run learns of the end: here the sink holds the run up until the program has ended.
TEST(PosixProcessStarter, OutputLeftInThePipeIsPassedOn) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    std::string output;
    bool held_up = false;
    const OutputSink sink = [&](std::string_view bytes) {
      output.append(bytes);
      if (held_up || output.find('\n') == std::string::npos) return;
      held_up = true;
      const std::vector<long> numbers = numbers_in(output.substr(0, output.find('\n')));
      if (numbers.size() != 1) return;
      check(wait_until_ended(static_cast<pid_t>(numbers[0])), "the program never ended");
    };
    // 50,000 bytes fit the pipe: the program ends without waiting for the run to read them.
    make_posix_process_starter()->run("/bin/sh",
                                      {"-c", "echo $$; head -c 50000 /dev/zero | tr '\\0' h"},
                                      {"PATH=/usr/bin:/bin"}, &sink);
    const std::size_t line_end = output.find('\n');
    check(line_end != std::string::npos && output.substr(line_end + 1) == std::string(50000, 'h'),
          std::to_string(output.size()) + " bytes were passed on");
  })));
}

// A run without a terminal in a process group that a parent of another group holds (as under
// "timeout" from cron, where a stop would really stop it) does not stop when its program stops:
// nobody could send it on. The program is sent on and goes on to its end.
TEST(PosixProcessStarter, RunWithoutATerminalDoesNotStopWithItsProgram) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    const pid_t run = fork();
    if (run == 0) {
      setpgid(0, 0);
      signals::install_handlers();
      const Started started =
          run_with_sink("/bin/sh", {"-c", "kill -STOP $$; echo went on"}, {"PATH=/usr/bin:/bin"});
      _exit(started.output == "went on\n" ? 0 : 1);
    }
    setpgid(run, run);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t changed = 0;
    while ((changed = waitpid(run, &status, WNOHANG | WUNTRACED)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (changed != run || WIFSTOPPED(status)) {
      kill(-run, SIGKILL);
      waitpid(run, nullptr, 0);
    }
    check(changed == run, "the run did not end");
    check(changed != run || !WIFSTOPPED(status), "the run stopped with its program");
    check(changed == run && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "the program did not go on to its end");
  })));
}

// A run that has the terminal's foreground again while the program runs (a job shell's "fg"
// after a stop gives it to the run's group) hands it back to the program.
TEST(PosixProcessStarter, ProgramGetsTheForegroundBack) {
  const ScratchFolder scratch;
  const std::string taken = (scratch.path() / "taken").string();
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([&](ChildTerminal& tty, ChildChecks& check) {
    std::string output;
    const OutputSink sink = [&](std::string_view bytes) {
      if (output.empty()) {
        tty.hand_foreground_to(getpgrp());
        check(tcgetpgrp(tty.subsidiary()) == getpgrp(), "the run did not get the foreground");
        std::ofstream{taken};
      }
      output.append(bytes);
    };
    // The program tells that it runs, waits until the run has had the foreground, then until it
    // has the foreground again (up to five seconds each), and says whether it has.
    const std::string in_foreground = "[ \"$(cut -d' ' -f8 /proc/$$/stat)\" = $$ ]";
    const std::string script =
        "echo $$; i=0; until [ -e \"$TAKEN\" ] || [ $i -ge 500 ]; do sleep 0.01; i=$((i+1)); "
        "done; i=0; until " +
        in_foreground + " || [ $i -ge 500 ]; do sleep 0.01; i=$((i+1)); done; " + in_foreground +
        " && echo back || echo lost";
    make_posix_process_starter()->run("/bin/sh", {"-c", script},
                                      {"PATH=/usr/bin:/bin", "TAKEN=" + taken}, &sink);
    check(output.ends_with("back\n"), "the program told \"" + output + "\"");
  })));
}

// Without a terminal no shell can continue a process that stops (it is nobody's job): a program
// that stops on its own, or a child of it that does while the program waits for it, is
// continued by the run and goes on to its end; the run comes back promptly instead of waiting
// for ever.
TEST(PosixProcessStarter, ProgramThatStopsWithoutATerminalGoesOn) {
  struct Case {
    std::string story;
    std::string script;
  };
  const Case cases[] = {
      {"the program stops by SIGSTOP", "kill -STOP $$; echo went on"},
      {"the program stops by SIGTSTP", "kill -TSTP $$; echo went on"},
      {"a child of the program stops by SIGSTOP", "sh -c 'kill -STOP $$; echo went on'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(child_passed(status_of_detached_child([&](ChildChecks& check) {
      signals::install_handlers();
      const auto started = std::chrono::steady_clock::now();
      const Started run = run_with_sink("/bin/sh", {"-c", c.script}, {"PATH=/usr/bin:/bin"});
      const auto took = std::chrono::steady_clock::now() - started;
      check(run.failure == StartFailure::none, "the start failed");
      check(run.output == "went on\n", "the program told \"" + run.output + "\"");
      check(took < std::chrono::seconds(3),
            "the run came back only after " + std::to_string(took / std::chrono::milliseconds(1)) +
                " ms");
    })));
  }
}

// An end request while the program runs ends the program's whole process group, its children
// too: SIGTERM first, which a program may act on (a stopped one as well), then SIGKILL after a
// short grace for what ignores it, and the run goes on.
TEST(PosixProcessStarter, EndRequestEndsTheProgramsGroup) {
  // A shell that sets its trap and then tells the program's group on a line of its own.
  const std::string ends_on_sigterm = "trap 'echo TERM > \"$MARK\"; exit 0' TERM; sleep 60 & ";
  const std::string ignores_sigterm = "trap '' TERM; sleep 60 & ";
  struct Case {
    std::string story;
    std::string program;  // a shell script; it may start $CHILD, a shell script of its own
    std::string child;
    bool got_sigterm;
  };
  const Case cases[] = {
      {"a program that ends on SIGTERM", ends_on_sigterm + "echo $$; wait", "", true},
      {"a child of the program that ends on SIGTERM", "sh -c \"$CHILD\" & wait",
       ends_on_sigterm + "echo $PPID; wait", true},
      {"a program that ignores SIGTERM", ignores_sigterm + "echo $$; wait", "", false},
      {"a child of the program that ignores SIGTERM", "sh -c \"$CHILD\" & wait",
       ignores_sigterm + "echo $PPID; wait", false},
      // The program outlives SIGTERM, so that its stopped child is not left to the system. The
      // child stops again whenever it goes on (without a terminal the run sends it on).
      {"a stopped child of the program", "sh -c \"$CHILD\" & trap '' TERM; wait",
       "trap 'echo TERM > \"$MARK\"; exit 0' TERM; echo $PPID; while :; do kill -STOP $$; done",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const ScratchFolder scratch;
    const std::string mark = (scratch.path() / "term").string();
    EXPECT_TRUE(child_passed(status_of_detached_child([&](ChildChecks& check) {
      signals::install_handlers();
      std::string output;
      auto requested = std::chrono::steady_clock::time_point::max();
      // Once the program is ready, SIGALRM (an end request) comes while the run waits for it.
      const OutputSink sink = [&](std::string_view bytes) {
        output.append(bytes);
        if (output.find('\n') != std::string::npos &&
            requested == std::chrono::steady_clock::time_point::max()) {
          const itimerval soon{{0, 0}, {0, 20000}};
          setitimer(ITIMER_REAL, &soon, nullptr);
          requested = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        }
      };
      const StartFailure failure = make_posix_process_starter()->run(
          "/bin/sh", {"-c", c.program}, {"PATH=/usr/bin:/bin", "MARK=" + mark, "CHILD=" + c.child},
          &sink);
      const auto returned = std::chrono::steady_clock::now();
      check(signals::end_requested(), "the program ended before the request");
      // The grace after SIGTERM is short: the run ends within about a second of the request.
      check(returned - requested < std::chrono::milliseconds(2500),
            "the run came back only after " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(returned - requested)
                        .count()) +
                " ms");
      check(failure == StartFailure::none, "the start failed");
      const std::vector<long> numbers = numbers_in(output);
      if (!check(numbers.size() == 1, "the program told \"" + output + "\"")) return;
      const pid_t group = static_cast<pid_t>(numbers[0]);
      check(wait_until_group_gone(group), "a process of the program's group lives on");
      std::ifstream term(mark);
      std::string line;
      std::getline(term, line);
      check((line == "TERM") == c.got_sigterm,
            c.got_sigterm ? "SIGTERM never came" : "SIGTERM ended a shell that ignores it");
    })));
  }
}

// The number of descriptors open in this process.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A sink that fails (the screen could get no memory to show the output) ends the program's
// whole group before the failure goes on to the caller: no process of it lives on unwaited, and
// the output pipe is closed.
TEST(PosixProcessStarter, FailingSinkLeavesNoProgramBehind) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    signals::install_handlers();
    run_with_sink("/bin/true", {});  // what a run opens once, at its first start
    const std::size_t descriptors_before = open_descriptors();
    std::string output;
    const OutputSink sink = [&](std::string_view bytes) {
      output.append(bytes);
      if (output.find('\n') != std::string::npos) throw std::bad_alloc();
    };
    bool thrown = false;
    try {
      make_posix_process_starter()->run("/bin/sh", {"-c", "echo $$; sleep 60 & wait"},
                                        {"PATH=/usr/bin:/bin"}, &sink);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    check(thrown, "the sink's failure did not reach the caller");
    const std::vector<long> numbers = numbers_in(output);
    if (!check(numbers.size() == 1, "the program told \"" + output + "\"")) return;
    const auto program = static_cast<pid_t>(numbers[0]);
    check(waitpid(program, nullptr, WNOHANG) < 0 && errno == ECHILD, "the program was not reaped");
    check(wait_until_group_gone(program), "a process of the program's group lives on");
    check(open_descriptors() == descriptors_before, "a descriptor was left open");
  })));
}

// Every signal that the run ignores is in its default handling in the program, and the program
// starts with no signal held off. (The C library's own signals, between the classic and the
// real-time ones, are none of the program's concern.)
TEST(PosixProcessStarter, ProgramStartsWithDefaultSignals) {
  EXPECT_TRUE(child_passed(status_of_detached_child([](ChildChecks& check) {
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    signals::install_handlers();
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGUSR1);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    const Started run = run_with_sink("/bin/sh", {"-c", "exec cat /proc/self/status"});
    const auto mask = [&](const std::string& name) {
      const std::size_t at = run.output.find("\n" + name + ":\t");
      return at == std::string::npos
                 ? ~0ull
                 : std::stoull(run.output.substr(at + name.size() + 3), nullptr, 16);
    };
    constexpr unsigned long long kClassicSignals = 0x7fffffff;  // 1 to 31
    check(mask("SigIgn") != ~0ull && (mask("SigIgn") & kClassicSignals) == 0,
          "the program starts with signals ignored: " + std::to_string(mask("SigIgn")));
    check(mask("SigBlk") == 0, "the program starts with signals held off");
  })));
}

// The program started gets the default handling of a signal that the run ignores on its own,
// and keeps ignoring one that was ignored when the run started (SIGHUP under nohup, SIGQUIT of
// a job that a shell without job control sends to the background).
TEST(PosixProcessStarter, ProgramGetsDefaultSignals) {
  struct Case {
    std::string story;
    int sent;
    std::string output;
  };
  const Case cases[] = {
      {"SIGINT, ignored by the run", SIGINT, ""},
      {"SIGQUIT, ignored when the run started", SIGQUIT, "survived\n"},
      {"SIGHUP, ignored when the run started", SIGHUP, "survived\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    EXPECT_TRUE(child_passed(status_of_detached_child([&](ChildChecks& check) {
      for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
      signal(SIGQUIT, SIG_IGN);
      signal(SIGHUP, SIG_IGN);
      signals::install_handlers();
      const Started run = run_with_sink(
          "/bin/sh", {"-c", "kill -" + std::string(sigabbrev_np(c.sent)) + " $$; echo survived"});
      check(run.failure == StartFailure::none, "the program did not start");
      check(run.output == c.output, "the program told \"" + run.output + "\"");
    })));
  }
}

}  // namespace
}  // namespace hof
