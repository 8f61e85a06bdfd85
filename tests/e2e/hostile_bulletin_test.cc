// Whole runs on bulletins that try to reach the terminal: names and title lines holding control
// sequences, every byte value, lines at the length limit and beyond it, a file without one line
// end and a file of NUL bytes. Whatever the bulletin holds, the terminal receives only what the
// cell renderer sends, no answer of the terminal is typed ahead, the run ends as the line rules
// say, and the bulletin is left as it was.
#include <string>
#include <vector>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/e2e/terminal_modes.h"

namespace hof::e2e {
namespace {

const std::string kEsc = "\x1b";
const std::string kCsi = "\x1b[";
const std::string kCrLf = "\r\n";
// The longest line that a read delivers, and the longest title that still joins its colour.
constexpr std::size_t kMaxLine = 32766;
constexpr std::size_t kMaxColourTitle = 32767 - 7;

// Sequences that a terminal would act on, each of which the console driver drops whole.
const std::vector<std::string> kDroppedSequences = {
    kEsc + "]0;owned" + "\a",               // window title, ended by BEL
    kEsc + "]52;c;ZXZpbA==" + kEsc + "\\",  // clipboard write, ended by ST
    kCsi + "6n",                            // cursor position report
    kCsi + "c",                             // primary device attributes
    kCsi + ">c",                            // secondary device attributes
    kEsc + "P1$qm" + kEsc + "\\",           // DCS status query
    kCsi + "?1049h",                        // alternate screen
    kCsi + "2 q",                           // cursor shape (DECSCUSR)
    kCsi + "?25h",                          // cursor shown
    kEsc + "]2;x" + kEsc + "\\",            // icon and window title, ended by ST
    kCsi + "18t",                           // window size report
};

std::string without_nul(std::string text) {
  std::erase(text, '\0');
  return text;
}

std::string entry_line(const std::string& name) { return "12/01  " + name + " .......  500"; }

// The plain line of an entry with the score 500, laid out by the column rules by hand.
std::string plain_line(const std::string& name) {
  return std::string(17, ' ') + "12/01  " + name + std::string(30 - name.size(), '.') + " " +
         std::string(5, ' ') + "500";
}

// The colour line cut from a plain line at its fixed columns.
std::string colour_line(const std::string& plain) {
  return plain.substr(0, 17) + kCsi + "1;33m" + plain.substr(17, 6) + kCsi + "1;36m" +
         plain.substr(23, 30) + kCsi + "1;37m" + "  " + plain.substr(55, 8);
}

std::string headers_plain(const std::string& title, const std::string& subtitle) {
  return without_nul(title) + kCrLf + without_nul(subtitle) + kCrLf + " " + kCrLf;
}

std::string headers_colour(const std::string& title, const std::string& subtitle) {
  return kCsi + "2J" + kCrLf + kCsi + "1;34m" + without_nul(title) + kCrLf + kCsi + "1;31m" +
         without_nul(subtitle) + kCrLf + " " + kCrLf;
}

// Bytes from..to, leaving out those that end a line (CR) or the data (Ctrl-Z).
std::string byte_range(int from, int to) {
  std::string bytes;
  for (int value = from; value <= to; ++value) {
    if (value != 13 && value != 26) bytes += static_cast<char>(value);
  }
  return bytes;
}

// The pattern repeated and cut to the length.
std::string repeated(const std::string& pattern, std::size_t length) {
  std::string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

class HostileBulletinTest : public HofRunTest {
 protected:
  // A run that ends on a fault after the first pause; gives the exit status.
  int run_to_fault(std::string_view fault_text) {
    auto& screen = start();
    EXPECT_TRUE(information_screen_shown());
    press_at_pause("x");
    EXPECT_NE(wait_for_fault_line(fault_text), 0) << screen.screen_dump();
    return answer_key_prompt();
  }

  // The terminal as it was, nothing foreign sent to it, and nothing in its input but keys that
  // the test typed: an answer of the terminal would begin with ESC.
  void expect_terminal_untouched(std::string_view typed_ahead) {
    expect_terminal_left_clean();
    EXPECT_EQ(visible(session().take_typed_ahead()), visible(typed_ahead));
  }

  void expect_files(const std::string& bulletin, const std::string& plain,
                    const std::string& colour) {
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), colour));
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), bulletin));
  }
};

// Titles and names full of sequences that the console driver drops: on a terminal of every
// character set the screen shows the text around them, the terminal receives none of them, and
// both files hold them unchanged.
TEST_F(HostileBulletinTest, DroppedSequencesNeverReachTheTerminal) {
  const std::string title = "Hall of Fame " + kDroppedSequences[0] + "Top";
  const std::string subtitle = kDroppedSequences[4] + "====" + kDroppedSequences[1] + "====";
  std::string bulletin = title + kCrLf + subtitle + kCrLf;
  std::string plain = headers_plain(title, subtitle);
  std::string colour = headers_colour(title, subtitle);
  // Each entry's name: a sequence, then the letters that the screen shows of it.
  std::vector<std::string> shown_names;
  for (std::size_t i = 0; i < kDroppedSequences.size(); ++i) {
    // Appended, not joined with "+": GCC 12 warns falsely of an overlap in the join.
    shown_names.emplace_back("P");
    shown_names.back() += std::to_string(i);
    const std::string name = kDroppedSequences[i] + shown_names.back();
    bulletin += entry_line(name) + kCrLf;
    plain += plain_line(name) + kCrLf;
    colour += colour_line(plain_line(name)) + kCrLf;
  }
  put_bulletin(bulletin);

  for (const TerminalMode& mode : terminal_modes()) {
    SCOPED_TRACE(mode.name);
    PtyOptions options = run_options();
    options.environment = mode.environment;
    options.codeset = mode.codeset;
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(23) == kSecondPrompt; }))
        << screen.screen_dump();
    // The plain file as the operator reads it: each line without its sequence.
    EXPECT_EQ(screen.screen_row(1), "Hall of Fame Top");
    EXPECT_EQ(screen.screen_row(2), "========");
    const auto dots = [&](std::size_t i) {
      return 30 - kDroppedSequences[i].size() - shown_names[i].size();
    };
    for (std::size_t i = 0; i < shown_names.size(); ++i) {
      EXPECT_EQ(screen.screen_row(4 + static_cast<int>(i)),
                std::string(17, ' ') + "12/01  " + shown_names[i] + std::string(dots(i), '.') +
                    "      500")
          << screen.screen_dump();
    }
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    // The colour file: its clear sequence leaves row 1 empty; a name field shows 29 characters.
    EXPECT_EQ(screen.screen_row(2), "Hall of Fame Top");
    EXPECT_EQ(screen.screen_row(3), "========");
    for (std::size_t i = 0; i < shown_names.size(); ++i) {
      EXPECT_EQ(screen.screen_row(5 + static_cast<int>(i)),
                std::string(17, ' ') + "12/01  " + shown_names[i] + std::string(dots(i) - 1, '.') +
                    "       500")
          << screen.screen_dump();
    }
    expect_files(bulletin, plain, colour);
    expect_terminal_untouched("xy");
  }
}

// Every byte value in titles and names, and the cursor games that the console driver does act
// on (erase, home, save and restore): the run ends normally, the files hold the bytes as read
// (NUL dropped), and the terminal receives only the renderer's own sequences, on a terminal of
// every character set.
TEST_F(HostileBulletinTest, EveryByteValueAndCursorGames) {
  const std::string nul(1, '\0');
  const std::string title = nul + byte_range(1, 127);
  const std::string subtitle = byte_range(128, 255) + nul + "end";
  const std::vector<std::string> names = {
      byte_range(1, 12) + nul + byte_range(14, 25),
      byte_range(27, 31) + "x" + nul + "y",
      kCsi + "2J" + kCsi + "H" + "Games" + kEsc + "7" + kEsc + "8",
      kEsc + "7" + kCsi + "25;80H" + "Corner" + kEsc + "8",
      kCsi + "?1049h" + kCsi + "s" + kCsi + "99B" + kCsi + "u",
      byte_range(128, 157),
      byte_range(158, 187),
      byte_range(188, 217),
      byte_range(218, 247),
      byte_range(248, 255) + "\x9b" + "6n" + "\x9d" + "0;x\a",
  };
  // A line of NULs alone is an empty line, passed over.
  std::string bulletin = title + kCrLf + subtitle + kCrLf + nul + nul + kCrLf;
  std::string plain = headers_plain(title, subtitle);
  std::string colour = headers_colour(title, subtitle);
  for (const auto& name : names) {
    const std::string stored = without_nul(name);
    ASSERT_LE(stored.size(), 30u) << visible(stored);
    bulletin += entry_line(name) + kCrLf;
    plain += plain_line(stored) + kCrLf;
    colour += colour_line(plain_line(stored)) + kCrLf;
  }
  put_bulletin(bulletin);

  for (const TerminalMode& mode : terminal_modes()) {
    SCOPED_TRACE(mode.name);
    PtyOptions options = run_options();
    options.environment = mode.environment;
    options.codeset = mode.codeset;
    EXPECT_EQ(run_to_the_end(options), 0) << session().screen_dump();
    expect_files(bulletin, plain, colour);
    // Nothing but the glyphs of the terminal's codeset: no byte above 127 in ASCII, none that
    // an 8-bit terminal takes for a C1 control.
    expect_terminal_untouched("xy");
  }
}

// Lines at the length limit run: an entry line of 32,766 bytes, and a title that, behind its
// colour sequence, is exactly as long as a text may be; both hold dropped sequences throughout.
TEST_F(HostileBulletinTest, LinesAtTheLimitRun) {
  const std::string pattern = "ab" + kDroppedSequences[0] + kDroppedSequences[2] + "\x9b" + "c";
  const std::string title = repeated(pattern, kMaxColourTitle);
  const std::string head = "12/01  Long ";
  const std::string tail = " 7";
  const std::string entry = head + std::string(kMaxLine - head.size() - tail.size(), '.') + tail;
  ASSERT_EQ(entry.size(), kMaxLine);
  const std::string bulletin = title + kCrLf + "Sub" + kCrLf + entry + kCrLf;
  put_bulletin(bulletin);

  const std::string plain_entry =
      std::string(17, ' ') + "12/01  Long" + std::string(26, '.') + " " + std::string(7, ' ') + "7";
  EXPECT_EQ(run_to_the_end(run_options()), 0) << session().screen_dump();
  expect_files(bulletin, headers_plain(title, "Sub") + plain_entry + kCrLf,
               headers_colour(title, "Sub") + colour_line(plain_entry) + kCrLf);
  expect_terminal_untouched("xy");
}

// Bulletins that break the line rules end the run with the fault that the rules give, at the
// read or the join that meets them, and the new files hold what was written before it.
TEST_F(HostileBulletinTest, LinesBeyondTheLimitEndTheRun) {
  const std::string hostile = kDroppedSequences[0] + kDroppedSequences[2] + "\n" + "\x9b" + "c";
  const std::string head = "12/01  Long ";
  const std::string tail = " 7";
  const std::string too_long_entry =
      head + std::string(kMaxLine + 1 - head.size() - tail.size(), '.') + tail;
  const std::string too_long_title = repeated("ab" + hostile, kMaxColourTitle + 1);
  struct Case {
    std::string story;
    std::string bulletin;
    std::string fault;
    std::string plain;
    std::string colour;
  };
  const Case cases[] = {
      {"an entry line of 32,767 bytes", "T" + kCrLf + "S" + kCrLf + too_long_entry + kCrLf,
       "Illegal function call", headers_plain("T", "S"), headers_colour("T", "S")},
      // The plain title is written before its colour form is joined.
      {"a title too long for its colour sequence", too_long_title + kCrLf + "S" + kCrLf,
       "Illegal function call", too_long_title + kCrLf, kCsi + "2J" + kCrLf},
      // LF alone ends no line: 10 MB without a CR are one line, far beyond the limit.
      {"10 MB without a line end", repeated(hostile, 10 * 1024 * 1024), "Illegal function call", "",
       kCsi + "2J" + kCrLf},
      // NULs are dropped and count for nothing: the first title is the empty line, and the
      // second title is past the end.
      {"a file of NUL bytes only", std::string(70000, '\0'), "Input past end of file", kCrLf,
       kCsi + "2J" + kCrLf + kCsi + "1;34m" + kCrLf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.story);
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(c.bulletin);
    EXPECT_EQ(run_to_fault(c.fault), kFaultStatus);
    expect_files(c.bulletin, c.plain, c.colour);
    expect_terminal_left_clean();
    // The key prompt takes the key that ends it and throws the rest away.
    const std::string typed = session().take_typed_ahead();
    EXPECT_EQ(typed.find_first_not_of(' '), std::string::npos) << visible(typed);
  }
}

}  // namespace
}  // namespace hof::e2e
