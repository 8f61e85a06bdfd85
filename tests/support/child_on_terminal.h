// Test support: checks made in a child process (see child_checks.h) on a pseudo-terminal of its
// own, which the controlling terminal's state reaches as the child's controlling terminal: the
// state the child inherits (a descriptor that an earlier test opened in the test process, say)
// is reset first.
#pragma once

#include <utility>

#include "host/posix/terminal.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_process.h"
#include "tests/support/child_terminal.h"
#include "tests/support/pseudo_terminals.h"

namespace hof {

// Runs checks(tty, check) in a child on a new terminal of the size given; gives the child's
// exit status, for child_passed. Where this machine gives no pseudo-terminals the test is
// skipped, with the reason, and no child runs: the status is then that of a child that passed.
template <typename Checks>
int status_of_child_on_terminal(int rows, int columns, Checks&& checks) {
  if (const auto& why = missing_pseudo_terminals()) {
    [&why] { GTEST_SKIP() << *why; }();
    return 0;
  }
  return exit_status_of_child([&] {
    ChildTerminal tty;
    if (!tty.become_controlling(rows, columns)) return kChildSetupFailed;
    controlling_terminal().reset();
    if (!tty.is_controlling(controlling_terminal().fd())) return kChildTerminalNotItsOwn;
    ChildChecks check;
    checks(tty, check);
    return check.status();
  });
}

// The same on a terminal of 25 x 80.
template <typename Checks>
int status_of_child_on_terminal(Checks&& checks) {
  return status_of_child_on_terminal(25, 80, std::forward<Checks>(checks));
}

}  // namespace hof
