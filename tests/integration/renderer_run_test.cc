// The renderer over a whole run: the run sequence and the console services on the in-memory
// fakes present their screens, and each frame, rendered in every character set, is fed into an
// emulated terminal that must show the model after every one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/run_repair.h"
#include "screen/renderer.h"
#include "tests/support/emulated_terminal.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/files.h"
#include "tests/support/shown_cells.h"

namespace hof {
namespace {

constexpr std::size_t kPipePiece = 100;  // the interpreter's output arrives in small pieces

// The pieces, each shown as it comes (the empty piece asks for a frame), as a slow command's
// output is: the frames in between scroll the terminal.
std::vector<std::string> pieces_of(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += kPipePiece) {
    pieces.push_back(bytes.substr(at, kPipePiece));
    pieces.emplace_back();
  }
  return pieces;
}

// Every screen of a run on a fixture's bulletin, the two files shown in pieces.
std::vector<FakeDisplay::Frame> screens_of_a_run(const std::string& fixture) {
  FakeConsoleHost host;
  host.display.record_frames = true;
  const std::string folder = std::string(HOF_FIXTURES) + "/" + fixture + "/";
  host.files.add_file("ZUZAVU.VUZ", read_fixture(folder + "ZUZAVU.VUZ"));
  host.processes.output_pieces = pieces_of(read_fixture(folder + "NEWHOF.ASC"));
  const std::string colour = read_fixture(folder + "NEWHOF.ANS");
  host.processes.while_running = [&] { host.processes.output_pieces = pieces_of(colour); };
  host.keyboard.type_at(10);
  host.keyboard.type_at(30);
  host.console.start_up();
  RunServices services{host.channels, host.console};
  try {
    run_repair(services);
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  } catch (const RunError& error) {
    ADD_FAILURE() << "fault " << error.number();
  }
  return host.display.frames;
}

// In every character set, after every frame of the run, the terminal shows the model: its
// glyphs, its colours and its cursor. On the example, and on fifty entries, whose files are
// longer than the screen: the terminal scrolls them.
TEST(TerminalRendererRun, TerminalShowsTheModelAfterEveryFrame) {
  for (const char* fixture : {"example", "fifty_entries"}) {
    const auto screens = screens_of_a_run(fixture);
    ASSERT_GT(screens.size(), 30u);
    for (CharacterSet set : kAllSets) {
      SCOPED_TRACE(std::string(fixture) + " in set " + std::to_string(static_cast<int>(set)));
      Renderer renderer{glyphs_for(set)};
      EmulatedTerminal terminal(25, 80, set);
      std::size_t total = 0;
      for (std::size_t frame = 0; frame < screens.size(); ++frame) {
        const CellScreen& screen = screens[frame].screen;
        if (screens[frame].forget_before) renderer.forget();
        const std::string bytes = renderer.frame(screen);
        total += bytes.size();
        terminal.feed(bytes);
        ASSERT_TRUE(shows_all(terminal, screen, set)) << "frame " << frame;
        ASSERT_EQ(terminal.cursor(),
                  std::make_pair(screen.cursor_row, std::min(screen.cursor_column, 80)))
            << "frame " << frame;
        ASSERT_EQ(terminal.cursor_visible, screen.cursor_visible) << "frame " << frame;
      }
      // Far less than the 11,477 bytes that a renderer placing the cursor before every run of
      // changed cells sent for the example's run (about 6,300 to 6,800 here, two full redraws
      // after the commands included).
      if (std::string(fixture) == "example") {
        EXPECT_LT(total, 7000u) << total;
      }
    }
  }
}

}  // namespace
}  // namespace hof
