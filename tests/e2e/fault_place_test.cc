// The address in a fault report names the place of the failing call: one place, one address,
// and the manual page names the step of each.
#include <regex>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

class FaultPlaceTest : public HofRunTest {
 protected:
  // Whether the manual page that the build wrote names the address with the step.
  ::testing::AssertionResult manual_names(const std::string& address, std::string_view step) {
    const std::string manual = read_file(HOF_MANUAL_PAGE).value_or("");
    if (manual.empty()) return ::testing::AssertionFailure() << "no " << HOF_MANUAL_PAGE;
    const std::string entry = ".B " + address + "\n" + std::string(step) + "\n";
    if (manual.find(entry) == std::string::npos) {
      return ::testing::AssertionFailure() << "the manual page lacks: " << entry;
    }
    return ::testing::AssertionSuccess();
  }

  // Runs on the bulletin (none when empty) with standard output in a file, so the report needs
  // no key, and gives the address of its report line.
  std::string address_of_fault(const std::string& bulletin, std::string_view fault_text) {
    std::filesystem::remove(in_folder("ZUZAVU.VUZ"));
    if (!bulletin.empty()) put_bulletin(bulletin);
    PtyOptions options = run_options();
    options.stdout_file = output_file();
    auto& screen = start(options);
    if (!output_shows(kFirstPrompt)) ADD_FAILURE() << "no first prompt: " << visible(output());
    press_at_pause("x");
    EXPECT_EQ(screen.wait_for_exit(), kFaultStatus);
    std::smatch found;
    const std::string written = output();
    if (!std::regex_search(written, found, std::regex(fault_line_pattern(fault_text)))) {
      ADD_FAILURE() << "no report of " << fault_text << " in: " << visible(written);
      return "";
    }
    return found[1];
  }
};

// The same fault at the same place gives the same address; another place another address, and
// the manual page names the step of each.
TEST_F(FaultPlaceTest, EachPlaceHasItsOwnAddress) {
  const std::string missing = address_of_fault("", "File not found");
  const std::string missing_again = address_of_fault("", "File not found");
  const std::string one_line = address_of_fault("Hall of Fame\r\n", "Input past end of file");
  EXPECT_EQ(missing, missing_again);
  EXPECT_NE(missing, one_line);
  EXPECT_TRUE(manual_names(missing, "opening ZUZAVU.VUZ"));
  EXPECT_TRUE(manual_names(one_line, "reading the second title line of ZUZAVU.VUZ"));
}

// The manual page names the address of each display whose command interpreter could not be
// started: the first (COMSPEC names no program) and the second (the interpreter is gone after
// the first display).
TEST_F(FaultPlaceTest, ManualPageNamesTheAddressesOfAnInterpreterThatCannotStart) {
  const std::string once = outside_.file("once");
  write_script(once, std::string("rm -f \"$0\"\nexec '") + HOFCMD_PATH + "' \"$@\"\n");
  struct DisplayCase {
    std::string interpreter;
    std::string shown;  // the file that the display was to show
  };
  for (const DisplayCase& display : {DisplayCase{folder_.file("NOWHERE/COMMAND.COM"), "NEWHOF.ASC"},
                                     DisplayCase{once, "NEWHOF.ANS"}}) {
    SCOPED_TRACE(display.shown);
    put_golden_bulletin();
    PtyOptions options = run_options();
    options.environment.push_back("COMSPEC=" + display.interpreter);
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    if (display.shown == "NEWHOF.ANS") {
      ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
      press_at_pause("y");
    }
    const std::string address = wait_for_fault_address("Illegal function call");
    ASSERT_NE(address, "") << screen.screen_dump();
    EXPECT_TRUE(manual_names(address, "showing " + display.shown));
    EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  }
}

}  // namespace
}  // namespace hof::e2e
