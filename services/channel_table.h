// The channel table: the line files of the run, the program's only access to the file system.
// A file is opened on a numbered channel (1 to 255) for reading or for writing, and from then on
// named by its channel alone; reading delivers one line at a time without its line end, writing
// appends CR LF (line_file.h). Opening checks the channel, the name and that no two channels
// hold one file in a conflicting way, then locks the file.
//
// Every operation takes the place of the repair logic's call as its last argument, so that a
// fault carries that place.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/run_error.h"

namespace hof {

class FileSystem;

inline constexpr int kMaxChannel = 255;

struct LineFile;  // one open file (line_file.h)

class ChannelTable {
 public:
  explicit ChannelTable(FileSystem& files);
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void open_for_input(int channel, std::string_view name, Place place);
  void open_for_output(int channel, std::string_view name, Place place);
  std::string read_line(int channel, Place place);
  // Reads the next line as read_line does, with its faults, into `line` (whose storage is reused
  // from call to call) when it holds the character `wanted`, and says whether it did; a line
  // without it is read past, its text never built, and `line` is left empty.
  bool read_line_holding(int channel, char wanted, std::string& line, Place place);
  bool at_end(int channel, Place place);
  void write_line(int channel, std::string_view text, Place place);

  // Writes out what waits, closes the file and frees the channel; a channel that is not open is
  // passed over. The channel is free afterwards even when the close raises a fault.
  void close_channel(int channel, Place place);

  // Closes every open channel in turn. A fault of one close is raised at once; that channel is
  // freed, so calling close_all again goes on with the channels that remain.
  void close_all(Place place);

  // Closes every open channel, going on past each close that fails (its channel is freed all
  // the same): each such fault goes to on_fault, in turn. A close that an end request cuts short
  // is passed over likewise.
  void close_all_despite_faults(const std::function<void(const RunError&)>& on_fault, Place place);

  bool is_open(int channel) const;

 private:
  FileSystem& files_;
  std::array<std::unique_ptr<LineFile>, kMaxChannel + 1> channels_;
};

}  // namespace hof
