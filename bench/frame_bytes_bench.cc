// Bytes on the wire: a whole run on a bulletin (the bundled example unless one is given), driven
// through the real run sequence and console services, with each frame that the display is asked
// to present rendered for a 25 x 80 terminal in every character set, with an xterm's cursor
// shapes and erasing, and the hand-back that ends the run. Prints the bytes of each frame and the
// totals. Keys are pressed at once at each pause; the two commands show the new files as hofcmd
// would, in pieces of one pipe read (PIPE_BUF bytes).
//
//   frame_bytes_bench [BULLETIN] [--screens FILE] [--rest-screens FILE] [--show FRAME]
//
// --show prints the bytes of that frame (counted from 1) in each character set, ESC as "\e".
//
// --screens writes each presented screen to FILE, for a comparison with other renderers: per
// frame a line "frame ROWS COLUMNS CURSOR_ROW CURSOR_COLUMN VISIBLE UNDERLINE", then the cells,
// row by row, two bytes each (code, attribute); and a line "forget" where the display was told
// to forget what the terminal shows. --rest-screens writes, in the same form, only the screens
// at rest: the one that each key wait shows, and the last one.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/fake/display.h"
#include "host/fake/keyboard.h"
#include "host/fake/process_starter.h"
#include "host/fake/standard_streams.h"
#include "host/fake/system_state.h"
#include "host/fake/tick_clock.h"
#include "host/file_system.h"
#include "host/posix/character_set_choice.h"
#include "host/posix/terminfo.h"
#include "repair/run_repair.h"
#include "screen/cursor_motion.h"
#include "screen/renderer.h"
#include "services/channel_table.h"
#include "services/console.h"
#include "services/run_error.h"
#include "tests/support/visible_bytes.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPipePiece = 4096;  // what one read of the command's output pipe takes

struct Mode {
  const char* name;
  hof::GlyphTable glyphs;
};

// An xterm's erasing, as its terminfo entry declares it: bce and ech.
constexpr hof::Erasing kXtermErasing{true, true};

// The cursor shapes of an xterm, from the capabilities of its terminfo entry.
hof::CursorShapes xterm_shapes() {
  return hof::terminfo::cursor_shapes("\x1b[%p1%d q", "\x1b[2 q");
}

// The bytes of the hand-back for a terminal of the glyphs' character set, with xterm's shapes.
std::size_t handback_bytes(const hof::GlyphTable& glyphs) {
  return hof::sequence::handback(glyphs.knows_g0_sets(), glyphs.knows_scroll_regions(),
                                 xterm_shapes().own)
      .size();
}

// What "type FILE" shows, as hofcmd shows it: the bytes of the file in the folder, in pieces
// of one pipe read.
std::vector<std::string> typed_output(const fs::path& folder,
                                      const std::vector<std::string>& arguments) {
  std::string name = arguments.empty() ? "" : arguments.back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::ifstream in(folder / name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += kPipePiece) {
    pieces.push_back(bytes.substr(at, kPipePiece));
  }
  return pieces;
}

// The keyboard of the run, which notes the frame that each key wait shows: a wait begins by
// making room in the queue, right after its screen is presented.
class RestMarkingKeyboard final : public hof::Keyboard {
 public:
  RestMarkingKeyboard(hof::FakeKeyboard& keys, const hof::FakeDisplay& display)
      : keys_(keys), display_(display) {}
  std::size_t waiting_bytes() override { return keys_.waiting_bytes(); }
  void wait_for_input(std::chrono::milliseconds limit) override { keys_.wait_for_input(limit); }
  void make_room() override {
    if (!display_.frames.empty()) rest_frames.push_back(display_.frames.size() - 1);
    keys_.make_room();
  }
  void discard_waiting() override { keys_.discard_waiting(); }
  bool read_key() override { return keys_.read_key(); }

  std::vector<std::size_t> rest_frames;  // the index of each key wait's frame

 private:
  hof::FakeKeyboard& keys_;
  const hof::FakeDisplay& display_;
};

// Writes a presented screen for the comparison with other renderers.
void write_screen(std::ofstream& screens, const hof::CellScreen& screen) {
  screens << "frame " << screen.rows << ' ' << screen.columns << ' ' << screen.cursor_row << ' '
          << screen.cursor_column << ' ' << (screen.cursor_visible ? 1 : 0) << ' '
          << (screen.cursor_shape == hof::CursorShape::underline ? 1 : 0) << '\n';
  for (const hof::Cell& cell : screen.cells) {
    screens.put(static_cast<char>(cell.code));
    screens.put(static_cast<char>(cell.attribute));
  }
}

std::vector<Mode> all_modes() {
  std::vector<Mode> modes;
  modes.push_back({"UTF-8", hof::GlyphTable(hof::CharacterSet::utf8)});
  modes.push_back({"CP437", hof::GlyphTable(hof::CharacterSet::cp437)});
  if (auto latin1 = hof::codeset_encoder("ISO-8859-1")) {
    modes.push_back({"ISO-8859-1", hof::GlyphTable(hof::CharacterSet::eight_bit, *latin1)});
  }
  modes.push_back({"ASCII", hof::GlyphTable(hof::CharacterSet::ascii)});
  return modes;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path bulletin = fs::path(HOF_EXAMPLES) / "ZUZAVU.VUZ";
  std::unique_ptr<std::ofstream> screens;
  std::unique_ptr<std::ofstream> rest_screens;
  std::size_t show_frame = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--screens" && i + 1 < argc) {
      screens = std::make_unique<std::ofstream>(argv[++i], std::ios::binary);
    } else if (argument == "--rest-screens" && i + 1 < argc) {
      rest_screens = std::make_unique<std::ofstream>(argv[++i], std::ios::binary);
    } else if (argument == "--show" && i + 1 < argc) {
      show_frame = std::stoul(argv[++i]);
    } else {
      bulletin = argument;
    }
  }
  if (!fs::is_regular_file(bulletin)) {
    std::fprintf(stderr, "no bulletin at %s\n", bulletin.c_str());
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("hof-frame-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  fs::copy_file(bulletin, folder / "ZUZAVU.VUZ");

  hof::FakeDisplay display;  // 25 x 80 unless told otherwise
  display.record_frames = true;
  hof::FakeTickClock clock;
  hof::FakeKeyboard keyboard{clock};
  keyboard.type_at_every_wait();
  hof::FakeProcessStarter processes;
  processes.default_path = "hofcmd";
  processes.output_of = [&folder](const hof::FakeProcessStarter::Start& start) {
    return typed_output(folder, start.arguments);
  };
  hof::FakeStandardStreams streams;
  hof::FakeSystemState system;
  auto files = hof::make_posix_file_system(folder.string());
  hof::ChannelTable channels(*files);
  RestMarkingKeyboard marking(keyboard, display);
  hof::ConsoleServices console({display, marking, clock, processes, streams, system}, channels);
  int status = -1;
  try {
    console.start_up();
    hof::RunServices services{channels, console};
    hof::run_repair(services);
  } catch (const hof::ProcessEnded& ended) {
    status = ended.status;
  } catch (const hof::RunError& error) {
    std::fprintf(stderr, "fault %d\n", error.number());
  }
  fs::remove_all(folder);
  std::vector<std::size_t> rest = marking.rest_frames;
  if (!display.frames.empty()) rest.push_back(display.frames.size() - 1);
  if (rest_screens) {
    for (std::size_t frame : rest) write_screen(*rest_screens, display.frames[frame].screen);
  }

  // Each presented frame rendered in each mode: its bytes, and those of the frame to show.
  std::vector<Mode> modes = all_modes();
  std::vector<hof::Renderer> renderers;
  for (Mode& mode : modes) renderers.emplace_back(mode.glyphs, xterm_shapes(), kXtermErasing);
  std::vector<std::vector<std::size_t>> frame_bytes;  // per frame, the bytes in each mode
  std::vector<std::string> shown;                     // the shown frame's bytes in each mode
  for (const hof::FakeDisplay::Frame& frame : display.frames) {
    if (frame.forget_before) {
      for (auto& renderer : renderers) renderer.forget();
      if (screens) *screens << "forget\n";
    }
    std::vector<std::size_t> bytes;
    for (auto& renderer : renderers) {
      const std::string sent = renderer.frame(frame.screen);
      bytes.push_back(hof::wire_length(sent));
      if (frame_bytes.size() + 1 == show_frame) shown.push_back(sent);
    }
    frame_bytes.push_back(bytes);
    if (screens) write_screen(*screens, frame.screen);
  }

  std::printf("bytes per frame of a run on %s (exit status %d)\n", bulletin.c_str(), status);
  std::printf("%5s", "frame");
  for (const Mode& mode : modes) std::printf(" %10s", mode.name);
  std::printf("\n");
  std::vector<std::size_t> totals(modes.size(), 0);
  for (std::size_t frame = 0; frame < frame_bytes.size(); ++frame) {
    std::printf("%5zu", frame + 1);
    for (std::size_t mode = 0; mode < modes.size(); ++mode) {
      std::printf(" %10zu", frame_bytes[frame][mode]);
      totals[mode] += frame_bytes[frame][mode];
    }
    std::printf("\n");
  }
  // The hand-back that the run sends at its end, after its last frame.
  std::printf("%5s", "end");
  for (std::size_t mode = 0; mode < modes.size(); ++mode) {
    const std::size_t handback = handback_bytes(modes[mode].glyphs);
    std::printf(" %10zu", handback);
    totals[mode] += handback;
  }
  std::printf("\n");
  std::printf("%5s", "total");
  for (std::size_t total : totals) std::printf(" %10zu", total);
  std::printf("\n");
  // The same run with only the screens at rest drawn (each key wait's and the last), as
  // reference for a display that draws at rest.
  std::printf("%5s", "rest");
  for (std::size_t mode = 0; mode < modes.size(); ++mode) {
    hof::Renderer at_rest(modes[mode].glyphs, xterm_shapes(), kXtermErasing);
    std::size_t bytes = handback_bytes(modes[mode].glyphs);
    for (std::size_t frame : rest)
      bytes += hof::wire_length(at_rest.frame(display.frames[frame].screen));
    std::printf(" %10zu", bytes);
  }
  std::printf("\n");
  for (std::size_t mode = 0; mode < shown.size(); ++mode) {
    std::printf("\nframe %zu in %s:\n%s\n", show_frame, modes[mode].name,
                hof::visible(shown[mode]).c_str());
  }
  return status == 0 ? 0 : 1;
}
