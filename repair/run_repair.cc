#include "repair/run_repair.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "repair/call_sites.h"
#include "repair/entry_extraction.h"
#include "repair/hof_entry.h"
#include "repair/replacement_lines.h"
#include "repair/text.h"
#include "services/channel_table.h"
#include "services/console.h"

namespace hof {
namespace {

constexpr std::int32_t kPauseSeconds = 9999;

constexpr int kSourceChannel = 1;
constexpr int kPlainChannel = 2;
constexpr int kColourChannel = 3;

constexpr std::string_view kSourceName = "ZUzavu.vuz";
constexpr std::string_view kPlainName = "newhof.asc";
constexpr std::string_view kColourName = "NEWHOF.ANS";

constexpr std::string_view kTitleColour = "1;34m";
constexpr std::string_view kSubtitleColour = "1;31m";

// The information screen, one row per line; the blanks in the texts are part of the layout.
constexpr std::array<std::string_view, 17> kInformationScreen = {
    "           CORRECT  ORVANTE  DOOR  HALL of FAME  MIS-ALIGMNMENT",
    "           ====================================================",
    "",
    "     There have been reports of the ZUZAVU.VUZ and ORVHOF.ANS files ",
    "     not being displayed correctly. By running this program you will",
    "     create two(2) new replacement files,  NEWHOF.ASC and NEWHOF.ANS",
    "     The program reads the ZUZAVU.VUZ & ORVHOFF.ANS files and create",
    "     replacement files.  If you are satisfied with the output files,",
    "     then delete the ORVHOF files  and replace  them with the NEWHOF",
    "     files (but be sure to rename them to ZUZAVU.VUZ and ORVHOF.ANS).",
    "",
    "     You only need to run this program IF the Bulletins and/or the",
    "     HOF displays from within the Game Doors look out of alignment.",
    "",
    "     If you have any questions or problems, please call me voice at",
    "     800-555-0142 (9am-9:30pm EST) any day! ",
    "",
};

}  // namespace

void run_repair(RunServices& services) {
  ChannelTable& channels = services.channels;
  ConsoleServices& console = services.console;

  // The escape prefix, the clear sequence and the empty entry table.
  const std::string esc_prefix = {static_cast<char>(27), static_cast<char>(91)};
  const std::string clear_sequence = join({esc_prefix, "2J"}, site::kMakeClearSequence);
  EntryTable table;

  // The information screen, then the first pause.
  console.clear_screen();
  for (const std::string_view row : kInformationScreen) console.show_line(row);
  console.place_cursor(22, 1, site::kPlaceFirstPrompt);
  console.show_line("Press ENTER to continue");
  console.pause_for_key(kPauseSeconds);
  console.clear_screen();

  // The source bulletin first, so that a missing one leaves both new files untouched.
  channels.open_for_input(kSourceChannel, kSourceName, site::kOpenBulletin);
  channels.open_for_output(kPlainChannel, kPlainName, site::kCreatePlainFile);
  channels.open_for_output(kColourChannel, kColourName, site::kCreateColourFile);

  // The headers: the two title lines copied as read, then a line of one blank.
  channels.write_line(kColourChannel, clear_sequence, site::kWriteClearSequence);
  const std::string title = channels.read_line(kSourceChannel, site::kReadTitle);
  channels.write_line(kPlainChannel, title, site::kWritePlainTitle);
  channels.write_line(kColourChannel, join({esc_prefix, kTitleColour, title}, site::kColourTitle),
                      site::kWriteColourTitle);
  const std::string subtitle = channels.read_line(kSourceChannel, site::kReadSubtitle);
  channels.write_line(kPlainChannel, subtitle, site::kWritePlainSubtitle);
  channels.write_line(kColourChannel,
                      join({esc_prefix, kSubtitleColour, subtitle}, site::kColourSubtitle),
                      site::kWriteColourSubtitle);
  channels.write_line(kPlainChannel, " ", site::kWritePlainBlank);
  channels.write_line(kColourChannel, " ", site::kWriteColourBlank);

  // The read phase, then the write phase; every file is closed before a command runs.
  read_entries(channels, kSourceChannel, table);
  channels.close_channel(kSourceChannel, site::kCloseBulletin);
  write_entries(table, channels, kPlainChannel, kColourChannel, esc_prefix);
  channels.close_all(site::kCloseNewFiles);

  // Both new files shown through the command interpreter, with a pause between.
  console.run_command("type newhof.asc", site::kShowPlainFile);
  console.place_cursor(23, 1, site::kPlaceSecondPrompt);
  console.show_text("Press ENTER to Continue....");
  console.pause_for_key(kPauseSeconds);
  console.clear_screen();
  console.run_command("type newhof.ans", site::kShowColourFile);
  console.end_run(site::kEndRun);
}

}  // namespace hof
