// The address in a fault report names the place of the failing call: one place, one address.
#include <regex>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

class FaultPlaceTest : public HofRunTest {
 protected:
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

// The same fault at the same place gives the same address; another place another address.
TEST_F(FaultPlaceTest, EachPlaceHasItsOwnAddress) {
  const std::string missing = address_of_fault("", "File not found");
  const std::string missing_again = address_of_fault("", "File not found");
  const std::string one_line = address_of_fault("Hall of Fame\r\n", "Input past end of file");
  EXPECT_EQ(missing, missing_again);
  EXPECT_NE(missing, one_line);
  EXPECT_NE(missing, "");
  EXPECT_NE(one_line, "");
}

}  // namespace
}  // namespace hof::e2e
