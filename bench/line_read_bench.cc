// Reading speed of the line files against the bare block reads under them.
//
// Writes a 100 MB bulletin of 70-byte CR LF lines into a new folder (in the temporary folder, or
// in the folder given as the first argument, removed again at the end), reads it all through
// ChannelTable::read_line on the host's files, then as the read phase does (a line without "/"
// read past unbuilt), then reads it again 512 bytes at a time with nothing
// on top (what `dd bs=512` does), and prints both speeds and their ratio. Each pass runs three
// times; the best one counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/file_system.h"
#include "services/channel_table.h"
#include "services/line_file.h"
#include "services/run_error.h"
#include "tests/support/test_place.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 100u * 1000u * 1000u;
constexpr std::size_t kLineBytes = 70;  // with its CR LF
constexpr int kRounds = 3;

void write_bulletin(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line(kLineBytes - 2, ' ');
  std::mt19937 random(7);
  for (std::size_t written = 0; written < kFileBytes; written += kLineBytes) {
    for (char& c : line) c = static_cast<char>('!' + random() % 94);
    out << line << "\r\n";
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass through read_line; returns the number of lines.
std::size_t read_lines(hof::FileSystem& files, const std::string& name) {
  hof::ChannelTable channels(files);
  channels.open_for_input(1, name, hof::kTestPlace);
  std::size_t lines = 0;
  for (; !channels.at_end(1, hof::kTestPlace); ++lines) channels.read_line(1, hof::kTestPlace);
  channels.close_all(hof::kTestPlace);
  return lines;
}

// One pass as the read phase makes it: every line read past unless it holds "/"; returns the
// number of lines that do.
std::size_t read_entry_lines(hof::FileSystem& files, const std::string& name) {
  hof::ChannelTable channels(files);
  channels.open_for_input(1, name, hof::kTestPlace);
  std::size_t entries = 0;
  std::string line;
  while (!channels.at_end(1, hof::kTestPlace)) {
    if (channels.read_line_holding(1, '/', line, hof::kTestPlace)) ++entries;
  }
  channels.close_all(hof::kTestPlace);
  return entries;
}

// One pass of bare 512-byte reads; returns the bytes read.
std::size_t read_blocks(hof::FileSystem& files, const std::string& name) {
  const hof::OpenedFile opened = files.open_for_reading(name);
  if (opened.refusal != hof::FileRefusal::none) return 0;
  char block[hof::kBufferSize];
  std::size_t total = 0;
  for (;;) {
    const hof::Transfer read = files.read(opened.handle, block);
    if (read.count == 0) break;
    total += read.count;
  }
  files.close(opened.handle);
  return total;
}

template <typename Pass>
double best_seconds(Pass&& pass) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool given_file = argc >= 2 && fs::is_regular_file(argv[1]);
  fs::path folder;
  std::string name = "ZUZAVU.VUZ";
  if (given_file) {
    const fs::path file = fs::absolute(argv[1]);
    folder = file.parent_path();
    name = file.filename().string();
  } else {
    const fs::path parent = argc < 2 ? fs::temp_directory_path() : fs::path(argv[1]);
    folder = parent / ("hof-line-bench-" + std::to_string(std::random_device{}()));
    if (!fs::create_directories(folder)) {
      std::fprintf(stderr, "cannot make %s\n", folder.c_str());
      return 1;
    }
    write_bulletin(folder / name);
  }
  const double megabytes = static_cast<double>(fs::file_size(folder / name)) / 1e6;

  auto files = hof::make_posix_file_system(folder.string());
  std::size_t lines = 0;
  std::size_t block_bytes = 0;
  try {
    read_blocks(*files, name);  // brings the file into the page cache for both passes
    const double block_seconds = best_seconds([&] { block_bytes = read_blocks(*files, name); });
    const double line_seconds = best_seconds([&] { lines = read_lines(*files, name); });
    std::size_t entries = 0;
    const double entry_seconds = best_seconds([&] { entries = read_entry_lines(*files, name); });
    std::printf("bulletin: %.1f MB, %zu lines\n", megabytes, lines);
    std::printf("read_line:         %8.1f MB/s  (%.3f s)\n", megabytes / line_seconds,
                line_seconds);
    std::printf("lines with \"/\":  %8.1f MB/s  (%.3f s, %zu of them)\n", megabytes / entry_seconds,
                entry_seconds, entries);
    std::printf("512-byte reads:    %8.1f MB/s  (%.3f s, %zu bytes)\n", megabytes / block_seconds,
                block_seconds, block_bytes);
    std::printf("read_line / reads: %8.2f\n", block_seconds / line_seconds);
    std::printf("with \"/\" / reads: %8.2f\n", block_seconds / entry_seconds);
  } catch (const hof::RunError& error) {
    const std::string_view text = hof::fault_text(error.number());
    std::printf("fault %d: %.*s\n", error.number(), static_cast<int>(text.size()), text.data());
  }
  if (!given_file) fs::remove_all(folder);
  return 0;
}
