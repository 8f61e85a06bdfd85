// The command interpreter as the run calls it: the one named by COMSPEC, with "/C" and the
// command's words, in the program's environment.
#include <sys/stat.h>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

using InterpreterTest = HofRunTest;

// An interpreter named by COMSPEC is started for each display command, gets "/C" and the
// command's words and the program's environment, and its output is shown.
TEST_F(InterpreterTest, ComspecNamesTheInterpreter) {
  const GoldenCase& golden = put_golden_bulletin();
  const std::string recorder = outside_.file("recorder.sh");
  const std::string calls = outside_.file("calls.txt");
  write_file(recorder, "#!/bin/sh\nprintf '[%s]' \"$GREETING\" \"$@\" >> '" + calls +
                           "'\necho >> '" + calls + "'\nexec '" HOFCMD_PATH "' \"$@\"\n");
  chmod(recorder.c_str(), 0755);

  PtyOptions options = run_options();
  options.environment.push_back("GREETING=hello");
  options.environment.push_back("COMSPEC=" + recorder);
  EXPECT_EQ(run_to_the_end(options), 0);
  EXPECT_TRUE(file_holds(calls, "[hello][/C][type][newhof.asc]\n[hello][/C][type][newhof.ans]\n"));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
