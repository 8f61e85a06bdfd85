// Test support: the checks that a test's child process makes (see child_process.h). A child
// cannot report through the test's own assertions, so it numbers its checks as it makes them:
// each one that fails is told on standard error with its number and story, and the number of the
// first failed one becomes the child's exit status. The test then expects child_passed(status).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace hof {

// Exit statuses of a child that could not make its checks at all; checks count below them.
inline constexpr int kChildSetupFailed = 120;
// The controlling terminal's descriptor is not the child's own controlling terminal
// (ChildTerminal).
inline constexpr int kChildTerminalNotItsOwn = 121;

class ChildChecks {
 public:
  // Makes the next check: true when it holds. One that fails is told on standard error.
  bool operator()(bool holds, std::string_view story) {
    ++made_;
    if (holds) return true;
    const int number = made_ < kChildSetupFailed ? made_ : kChildSetupFailed - 1;
    if (first_failed_ == 0) first_failed_ = number;
    // Appended piece by piece: a literal in front of a temporary string makes GCC 12 warn of
    // an overlapping copy (-Wrestrict) that cannot happen.
    std::string line = "child check ";
    line += std::to_string(number);
    line += " failed: ";
    line += story;
    line += '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    return false;
  }

  // The child's exit status: 0 when every check held, else the number of the first that failed.
  int status() const { return first_failed_; }

 private:
  int made_ = 0;
  int first_failed_ = 0;
};

// Success when the child passed every check; otherwise what went wrong, in words.
inline ::testing::AssertionResult child_passed(int status) {
  if (status == 0) return ::testing::AssertionSuccess();
  if (status < 0) {
    return ::testing::AssertionFailure()
           << "the child crashed, was killed by a signal, or did not end within its bound";
  }
  if (status == kChildSetupFailed) {
    return ::testing::AssertionFailure() << "the child could not be set up for its checks";
  }
  if (status == kChildTerminalNotItsOwn) {
    return ::testing::AssertionFailure()
           << "controlling_terminal().fd() is not the child's controlling terminal";
  }
  return ::testing::AssertionFailure()
         << "the child's check " << status << " failed (its story is on standard error)";
}

}  // namespace hof
