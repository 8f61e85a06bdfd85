// Tests of the run's signals: the ones ignored, also those ignored when the run starts, each end
// request and its self-pipe, the redraws asked for, the wait that an end request cuts short, the
// end by the signal that asked for it, a crash that ends a command's process group too, and a
// system call that the system refuses; and as the first process of a PID namespace, where a
// signal in its default handling does nothing. Each case runs in a child process of its own, in
// a session without a terminal (or on a terminal of its own), since dispositions and the end
// request are process-wide and last.
#include "host/posix/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/terminal.h"
#include "screen/sequences.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_on_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/polling_thread.h"

namespace hof {
namespace {

std::string name_of(int number) {
  if (number == SIGRTMIN) return "SIGRTMIN";
  if (number == SIGRTMAX) return "SIGRTMAX";
  const char* abbreviation = sigabbrev_np(number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(number);
}

bool is_ignored(int number) {
  struct sigaction now {};
  return sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

bool is_readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

// Runs the checks in a child that starts a session of its own, without a terminal, with every
// signal in its default handling and none held off, whatever the test process inherited; a
// signal that ends it leaves no core file.
template <typename Checks>
int status_of_child(Checks&& checks) {
  return exit_status_of_child([&] {
    const rlimit no_core{0, 0};
    if (setsid() < 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) return kChildSetupFailed;
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ChildChecks check;
    checks(check);
    return check.status();
  });
}

void hold_off(int number) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, number);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

// The run ignores exactly Ctrl-C's and Ctrl-\'s signals and those of a failed write: raised,
// they neither end the process nor ask for the end of the run. The parts that write ignore the
// two write signals on their own, and nothing else.
TEST(PosixSignals, IgnoredSignals) {
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    signals::ignore_write_signals();
    for (int number : {SIGPIPE, SIGXFSZ}) {
      check(is_ignored(number), name_of(number) + " is not ignored by the writing parts");
      raise(number);
    }
    for (int number : {SIGINT, SIGQUIT}) {
      check(!is_ignored(number), name_of(number) + " is ignored by the writing parts");
    }
  })));
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    signals::install_handlers();
    std::vector<int> named = signals::ignored();
    std::sort(named.begin(), named.end());
    check(named == std::vector<int>{SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ},
          "ignored() names other signals than SIGINT, SIGQUIT, SIGPIPE and SIGXFSZ");
    for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      check(is_ignored(number), name_of(number) + " is not ignored");
      raise(number);
    }
    check(!signals::end_requested(), "an ignored signal asked for the end of the run");
  })));
}

// A signal ignored when the run starts stays ignored, an end request (nohup's SIGHUP), a stop
// or an interrupt alike, and a program that the run starts keeps it ignored; a crash signal
// sent from outside is ignored too. The run's own ignored signals and its handlers of the other
// signals are as always.
TEST(PosixSignals, IgnoredWhenTheRunStartsStaysIgnored) {
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    for (int number : {SIGHUP, SIGINT, SIGTSTP, SIGUSR1, SIGSEGV}) signal(number, SIG_IGN);
    signals::install_handlers();
    for (int number : {SIGHUP, SIGINT, SIGTSTP, SIGUSR1}) {
      check(is_ignored(number), name_of(number) + " is not ignored any more");
    }
    std::vector<int> named = signals::ignored();
    std::sort(named.begin(), named.end());
    check(named == std::vector<int>{SIGQUIT, SIGPIPE, SIGXFSZ},
          "a program started does not get exactly SIGQUIT, SIGPIPE and SIGXFSZ in their default "
          "handling");
    for (int number : {SIGHUP, SIGINT, SIGTSTP, SIGUSR1, SIGSEGV}) kill(getpid(), number);
    check(!signals::end_requested(), "a signal ignored at the start asked for the end");
    raise(SIGTERM);
    check(signals::end_requested(), "SIGTERM, handled as always, asked for no end");
  })));
}

// Each signal whose default action ends a process asks for the end of the run instead: the
// request is noted and the self-pipe turns readable, for good.
TEST(PosixSignals, EachEndRequest) {
  const int requests[] = {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,   SIGALRM,  SIGVTALRM,    SIGPROF,
                          SIGXCPU, SIGIO,  SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  for (const int number : requests) {
    SCOPED_TRACE(name_of(number));
    EXPECT_TRUE(child_passed(status_of_child([number](ChildChecks& check) {
      check(signals::end_fd() == -1, "a self-pipe before install_handlers");
      signals::install_handlers();
      const int end_fd = signals::end_fd();
      if (!check(end_fd >= 0, "no self-pipe")) return;
      check((fcntl(end_fd, F_GETFD) & FD_CLOEXEC) != 0, "a program started inherits the pipe");
      check(!signals::end_requested() && !is_readable(end_fd), "a request before any signal");
      raise(number);
      check(signals::end_requested(), "no end request noted");
      check(is_readable(end_fd) && is_readable(end_fd), "the self-pipe is not readable for good");
      check(!controlling_terminal().take_redraw(), "an end request asked for a redraw");
    })));
  }
}

// More end requests than the self-pipe has room for never hold the handler up: the pipe stays
// readable and the process goes on.
TEST(PosixSignals, EndRequestsBeyondThePipesRoom) {
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    signals::install_handlers();
    constexpr int kMoreThanAPipeHolds = 70000;  // a pipe holds 65,536 bytes
    for (int request = 0; request < kMoreThanAPipeHolds; ++request) raise(SIGUSR1);
    check(signals::end_requested() && is_readable(signals::end_fd()), "no end request noted");
  })));
}

// A resize of the window and a continue after a stop each ask for one redraw, however often
// they come before it is taken; neither asks for the end of the run.
TEST(PosixSignals, RedrawOnceAfterAResizeOrAContinue) {
  for (const int number : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(name_of(number));
    EXPECT_TRUE(child_passed(status_of_child([number](ChildChecks& check) {
      signals::install_handlers();
      check(!controlling_terminal().take_redraw(), "a redraw before any signal");
      raise(number);
      check(controlling_terminal().take_redraw(), "no redraw asked for");
      check(!controlling_terminal().take_redraw(), "a second redraw from one signal");
      raise(number);
      raise(number);
      check(controlling_terminal().take_redraw() && !controlling_terminal().take_redraw(),
            "not one redraw for two signals");
      check(!signals::end_requested(), "an end request");
    })));
  }
}

// The wait for a descriptor ends when it is ready for reading or writing, and not before; an end
// request ends it, during the wait or before it, and the answer tells the request.
TEST(PosixSignals, WaitUntilReady) {
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    signals::install_handlers();
    int ends[2];
    if (!check(pipe(ends) == 0, "no pipe")) return;
    check(signals::wait_until_ready(ends[1], POLLOUT), "an empty pipe is not ready for writing");

    const pid_t waiting = this_thread_number();
    std::thread writer([&] {
      wait_until_polling(waiting);
      [[maybe_unused]] const ssize_t written = write(ends[1], "x", 1);
    });
    const bool ready = signals::wait_until_ready(ends[0], POLLIN);
    int waiting_bytes = 0;
    ioctl(ends[0], FIONREAD, &waiting_bytes);
    writer.join();
    check(ready, "a pipe that a byte reached is not ready for reading");
    check(waiting_bytes == 1, "the wait ended before the byte came");
    check(signals::wait_until_ready(ends[0], POLLIN), "a pipe holding a byte is not ready");

    char byte = 0;
    [[maybe_unused]] const ssize_t got = read(ends[0], &byte, 1);
    hold_off(SIGTERM);
    std::thread requester = request_the_end_once_polling(waiting);
    const bool answer = signals::wait_until_ready(ends[0], POLLIN);
    const bool requested_then = signals::end_requested();
    requester.join();
    check(requested_then, "the wait ended before the request");
    check(!answer, "an end request during the wait is answered as ready");
    check(!signals::wait_until_ready(ends[0], POLLIN), "after the request a wait answers ready");
    check(!signals::wait_until_ready(ends[1], POLLOUT),
          "after the request a descriptor ready at once is answered as ready");
  })));
}

// The signal that asked for the end ends the process, in its default handling, as if the run had
// not caught it: the first of two requests, SIGTERM when none came, also while it is held off.
TEST(PosixSignals, EndByRequest) {
  struct Case {
    std::string story;
    std::vector<int> requests;
    bool held_off;
    int ends_by;
  };
  const Case cases[] = {
      {"SIGTERM", {SIGTERM}, false, SIGTERM},
      {"SIGHUP", {SIGHUP}, false, SIGHUP},
      {"SIGUSR2", {SIGUSR2}, false, SIGUSR2},
      {"SIGRTMAX", {SIGRTMAX}, false, SIGRTMAX},
      {"the first of SIGHUP and SIGTERM", {SIGHUP, SIGTERM}, false, SIGHUP},
      {"no request at all", {}, false, SIGTERM},
      {"SIGALRM, held off", {SIGALRM}, true, SIGALRM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const int status = status_of_child([&](ChildChecks& check) {
      const pid_t ending = fork();
      if (ending == 0) {
        signals::install_handlers();
        for (int number : c.requests) raise(number);
        if (c.held_off) hold_off(c.ends_by);
        signals::end_by_request();
      }
      int how = 0;
      waitpid(ending, &how, 0);
      check(WIFSIGNALED(how) && WTERMSIG(how) == c.ends_by,
            WIFSIGNALED(how) ? "ended by " + name_of(WTERMSIG(how)) : "exited");
    });
    EXPECT_TRUE(child_passed(status));
  }
}

#if defined(__x86_64__) || defined(__i386__)
// A breakpoint instruction ends the process by SIGTRAP, as it would without the handler, which
// would otherwise return to the instruction after it and let the program go on.
TEST(PosixSignals, BreakpointEndsTheProcess) {
  EXPECT_TRUE(child_passed(status_of_child([](ChildChecks& check) {
    const pid_t breaking = fork();
    if (breaking == 0) {
      signals::install_handlers();
      asm volatile("int3");
      _exit(0);
    }
    int how = 0;
    waitpid(breaking, &how, 0);
    check(WIFSIGNALED(how) && WTERMSIG(how) == SIGTRAP,
          WIFSIGNALED(how) ? "ended by " + name_of(WTERMSIG(how)) : "it went on and exited");
  })));
}
#endif

// Makes the system refuse the call with the number from now on, in this process and what it
// starts, by a SIGSYS that the process may catch (a system call filter's "trap"); false where
// the system has no such filters.
bool refuse_system_call(long number) {
  sock_filter steps[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(steps)), steps};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A system call that the system refuses (SIGSYS from a system call filter, as a container's or a
// service manager's may set) ends the process by SIGSYS, as it would without the handler, which
// would otherwise return to a program that goes on as if the call had failed; the terminal gets
// its settings and the hand-back first.
TEST(PosixSignals, RefusedSystemCallEndsTheProcess) {
  if (exit_status_of_child([] { return refuse_system_call(SYS_getpriority) ? 0 : 1; }) != 0) {
    GTEST_SKIP() << "no system call filters here";
  }
  EXPECT_TRUE(child_passed(status_of_child_on_terminal([](ChildTerminal& tty, ChildChecks& check) {
    termios users{};
    tcgetattr(tty.subsidiary(), &users);
    const pid_t refused = fork();
    if (refused == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signals::install_handlers();
      controlling_terminal().take_over();
      if (refuse_system_call(SYS_getpriority)) syscall(SYS_getpriority, PRIO_PROCESS, 0);
      _exit(0);
    }
    int how = 0;
    waitpid(refused, &how, 0);
    check(WIFSIGNALED(how) && WTERMSIG(how) == SIGSYS,
          WIFSIGNALED(how) ? "ended by " + name_of(WTERMSIG(how)) : "it went on and exited");
    termios now{};
    tcgetattr(tty.subsidiary(), &now);
    check((now.c_lflag & (ICANON | ECHO)) == (users.c_lflag & (ICANON | ECHO)),
          "the terminal's settings were not given back");
    check(tty.take_output().value_or("").ends_with(sequence::kHandback), "no hand-back");
  })));
}

// A crash while a command runs also ends the command's process group: SIGTERM, and SIGCONT so
// that a stopped group acts on it; then the crash ends the run as it would have.
TEST(PosixSignals, CrashEndsTheCommandsGroup) {
  for (const bool command_stopped : {false, true}) {
    SCOPED_TRACE(command_stopped ? "a stopped command" : "a running command");
    EXPECT_TRUE(child_passed(status_of_child([&](ChildChecks& check) {
      const pid_t command = fork();
      if (command == 0) {
        setpgid(0, 0);
        pause();
        _exit(0);
      }
      setpgid(command, command);
      if (command_stopped) {
        kill(command, SIGSTOP);
        int stopped = 0;
        waitpid(command, &stopped, WUNTRACED);
      }
      const pid_t crashing = fork();
      if (crashing == 0) {
        signals::install_handlers();
        controlling_terminal().lend_to(command);
        kill(getpid(), SIGSEGV);
        _exit(0);
      }
      int how = 0;
      waitpid(crashing, &how, 0);
      check(WIFSIGNALED(how) && WTERMSIG(how) == SIGSEGV,
            WIFSIGNALED(how) ? "ended by " + name_of(WTERMSIG(how)) : "exited");
      // Bounded: the command's own end, or SIGKILL after five seconds.
      bool ended = false;
      for (int look = 0; look < 500 && !ended; ++look) {
        ended = waitpid(command, &how, WNOHANG) == command;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) {
        kill(command, SIGKILL);
        waitpid(command, &how, 0);
      }
      check(ended && WIFSIGNALED(how) && WTERMSIG(how) == SIGTERM,
            "the command's group was not ended by SIGTERM");
    })));
  }
}

// As the first process of a PID namespace, where a signal in its default handling does nothing,
// the run still ends as a shell shows the signal's end: a crash sent from outside and an end
// request with exit status 128 + the number; a stop that cannot stop it leaves it going on.
// Needs the right to make a PID namespace (root, say).
TEST(PosixSignals, FirstProcessOfAPidNamespace) {
  struct Case {
    std::string story;
    int sent;
    int status;
  };
  const Case cases[] = {
      {"a crash signal", SIGSEGV, 128 + SIGSEGV},
      {"an end request", SIGTERM, 128 + SIGTERM},
      {"a stop, then an end request", SIGTSTP, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const int status = status_of_child([&](ChildChecks& check) {
      if (unshare(CLONE_NEWPID) != 0) _exit(kChildSetupFailed);
      const pid_t first = fork();
      if (first == 0) {
        if (getpid() != 1) _exit(1);
        signals::install_handlers();
        kill(getpid(), c.sent);
        if (c.sent == SIGTSTP) raise(SIGTERM);
        if (signals::end_requested()) signals::end_by_request();
        _exit(2);  // the signal did nothing
      }
      int how = 0;
      waitpid(first, &how, 0);
      check(WIFEXITED(how) && WEXITSTATUS(how) == c.status,
            WIFEXITED(how) ? "exited with " + std::to_string(WEXITSTATUS(how))
                           : "ended by " + name_of(WTERMSIG(how)));
    });
    if (status == kChildSetupFailed) GTEST_SKIP() << "no right to make a PID namespace";
    EXPECT_TRUE(child_passed(status));
  }
}

}  // namespace
}  // namespace hof
