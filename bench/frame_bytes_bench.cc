// Bytes on the wire: a whole run on a bulletin (the bundled example unless one is given), driven
// through the real run sequence and console services, with each frame that the display is asked
// to present rendered for a 25 x 80 terminal in every character set. Prints the bytes of each
// frame and the totals. Keys are pressed at once at each pause; the two commands show the new
// files as hofcmd would, in pieces of one pipe read (PIPE_BUF bytes).
//
//   frame_bytes_bench [BULLETIN] [--screens FILE] [--show FRAME]
//
// --show prints the bytes of that frame (counted from 1) in each character set, ESC as "\e".
//
// --screens writes each presented screen to FILE, for a comparison with other renderers: per
// frame a line "frame ROWS COLUMNS CURSOR_ROW CURSOR_COLUMN VISIBLE UNDERLINE", then the cells,
// row by row, two bytes each (code, attribute); and a line "forget" where the display was told
// to forget what the terminal shows.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/posix/character_set_choice.h"
#include "host/process_start.h"
#include "host/standard_streams.h"
#include "host/system_state.h"
#include "host/tick_clock.h"
#include "repair/run_repair.h"
#include "screen/cursor_motion.h"
#include "screen/renderer.h"
#include "services/console.h"
#include "services/line_file.h"
#include "services/run_error.h"
#include "tests/support/visible_bytes.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPipePiece = 4096;  // what one read of the command's output pipe takes

// The end of the run, thrown in place of ending the process.
struct RunEnded {
  int status;
};

struct Mode {
  const char* name;
  hof::GlyphTable glyphs;
};

// Renders every presented screen in each mode and keeps the bytes of each frame.
class MeasuringDisplay final : public hof::Display {
 public:
  MeasuringDisplay(std::vector<Mode>& modes, std::ofstream* screens) : screens_(screens) {
    for (Mode& mode : modes) renderers_.emplace_back(mode.glyphs);
  }

  std::optional<hof::DisplaySize> size() override { return hof::DisplaySize{25, 80}; }

  void present(const hof::CellScreen& screen) override {
    std::vector<std::size_t> bytes;
    for (auto& renderer : renderers_) {
      const std::string frame = renderer.frame(screen);
      bytes.push_back(hof::wire_length(frame));
      if (frames.size() + 1 == shown_frame) shown.push_back(frame);
    }
    frames.push_back(bytes);
    if (screens_ != nullptr) write_screen(screen);
  }

  void invalidate() override {
    for (auto& renderer : renderers_) renderer.forget();
    if (screens_ != nullptr) *screens_ << "forget\n";
  }

  void bell() override {}

  std::vector<std::vector<std::size_t>> frames;  // per frame, the bytes in each mode
  std::size_t shown_frame = 0;                   // the frame whose bytes to keep, from 1
  std::vector<std::string> shown;                // its bytes in each mode

 private:
  void write_screen(const hof::CellScreen& screen) {
    *screens_ << "frame " << screen.rows << ' ' << screen.columns << ' ' << screen.cursor_row << ' '
              << screen.cursor_column << ' ' << (screen.cursor_visible ? 1 : 0) << ' '
              << (screen.cursor_shape == hof::CursorShape::underline ? 1 : 0) << '\n';
    for (const hof::Cell& cell : screen.cells) {
      screens_->put(static_cast<char>(cell.code));
      screens_->put(static_cast<char>(cell.attribute));
    }
  }

  std::vector<hof::Renderer> renderers_;
  std::ofstream* screens_;
};

// Every wait of a pause sees a key arrive.
class PressingKeyboard final : public hof::Keyboard {
 public:
  std::size_t waiting_bytes() override { return typed_; }
  void wait_for_input(std::chrono::milliseconds) override { ++typed_; }
  void make_room() override {}
  void discard_waiting() override { typed_ = 0; }
  void read_key() override {}

 private:
  std::size_t typed_ = 0;
};

class SteppingClock final : public hof::TickClock {
 public:
  std::uint64_t ticks() override { return ++ticks_; }
  std::chrono::milliseconds until_next_tick() override { return std::chrono::milliseconds(1); }

 private:
  std::uint64_t ticks_ = 0;
};

// Runs "type FILE" as hofcmd does: the file's bytes, in pieces of one pipe read.
class TypingStarter final : public hof::ProcessStarter {
 public:
  explicit TypingStarter(fs::path folder) : folder_(std::move(folder)) {}
  std::vector<std::string> environment() override { return {}; }
  std::string default_interpreter() override { return "hofcmd"; }
  hof::StartFailure run(const std::string&, const std::vector<std::string>& arguments,
                        const std::vector<std::string>&, const hof::OutputSink* sink) override {
    std::string name = arguments.empty() ? "" : arguments.back();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::ifstream in(folder_ / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t at = 0; sink != nullptr && at < bytes.size(); at += kPipePiece) {
      (*sink)(std::string_view(bytes).substr(at, kPipePiece));
    }
    return hof::StartFailure::none;
  }

 private:
  fs::path folder_;
};

class ConsoleStreams final : public hof::StandardStreams {
 public:
  bool output_is_console() override { return true; }
  bool input_is_console() override { return true; }
  bool output_is_terminal() override { return true; }
  void write_output(std::string_view) override {}
  void write_output_text(std::string_view) override {}
};

class BenchSystemState final : public hof::SystemState {
 public:
  void take_over() override {}
  void give_back() override {}
  bool may_draw() override { return true; }
  bool end_requested() override { return false; }
  [[noreturn]] void exit_process(int status) override { throw RunEnded{status}; }
  [[noreturn]] void end_on_request() override { throw RunEnded{128 + 15}; }
};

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
  fs::path bulletin = fs::path(__FILE__).parent_path().parent_path() / "examples" / "ZUZAVU.VUZ";
  std::unique_ptr<std::ofstream> screens;
  std::size_t show_frame = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--screens" && i + 1 < argc) {
      screens = std::make_unique<std::ofstream>(argv[++i], std::ios::binary);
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

  std::vector<Mode> modes = all_modes();
  MeasuringDisplay display(modes, screens.get());
  display.shown_frame = show_frame;
  PressingKeyboard keyboard;
  SteppingClock clock;
  TypingStarter processes(folder);
  ConsoleStreams streams;
  BenchSystemState system;
  auto files = hof::make_posix_file_system(folder.string());
  hof::ChannelTable channels(*files);
  hof::ConsoleServices console({display, keyboard, clock, processes, streams, system}, channels);
  int status = -1;
  try {
    console.start_up();
    hof::RunServices services{channels, console};
    hof::run_repair(services);
  } catch (const RunEnded& ended) {
    status = ended.status;
  } catch (const hof::RunError& error) {
    std::fprintf(stderr, "fault %d\n", error.number());
  }
  fs::remove_all(folder);

  std::printf("bytes per frame of a run on %s (exit status %d)\n", bulletin.c_str(), status);
  std::printf("%5s", "frame");
  for (const Mode& mode : modes) std::printf(" %10s", mode.name);
  std::printf("\n");
  std::vector<std::size_t> totals(modes.size(), 0);
  for (std::size_t frame = 0; frame < display.frames.size(); ++frame) {
    std::printf("%5zu", frame + 1);
    for (std::size_t mode = 0; mode < modes.size(); ++mode) {
      std::printf(" %10zu", display.frames[frame][mode]);
      totals[mode] += display.frames[frame][mode];
    }
    std::printf("\n");
  }
  std::printf("%5s", "total");
  for (std::size_t total : totals) std::printf(" %10zu", total);
  std::printf("\n");
  for (std::size_t mode = 0; mode < display.shown.size(); ++mode) {
    std::printf("\nframe %zu in %s:\n%s\n", show_frame, modes[mode].name,
                hof::visible(display.shown[mode]).c_str());
  }
  return status == 0 ? 0 : 1;
}
