// LineFile: one open file of the line files, with its 512-byte block buffer. Reading delivers one
// line at a time without its line end; writing appends CR LF. The channel table (channel_table.h)
// numbers the open files and checks each call's channel and mode before it comes here.
//
// Every operation takes the place of the repair logic's call, so that a fault carries that
// place.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "services/run_error.h"

namespace hof {

inline constexpr std::size_t kBufferSize = 512;
inline constexpr std::size_t kMaxLineLength = 32766;

enum class FileMode { input, output };

struct LineFile {
  LineFile(FileSystem& file_system, const OpenedFile& opened, int channel_number,
           FileMode file_mode, std::string dos_path)
      : files(file_system),
        handle(opened.handle),
        identity(opened.identity),
        channel(channel_number),
        mode(file_mode),
        path(std::move(dos_path)) {}

  // A file released on any other road than a close (a fault, the end of the table) is closed
  // in the system without a word.
  ~LineFile() {
    if (open_in_system) files.close(handle);
  }

  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  FileRefusal close_in_system() {
    open_in_system = false;
    return files.close(handle);
  }

  FileSystem& files;
  FileHandle handle;
  FileIdentity identity;  // the file itself, whatever name it was opened by
  bool open_in_system = true;
  int channel;  // the channel it is open on, 1 to 255
  FileMode mode;
  std::string path;  // the DOS path: two channels hold the same file when these are equal
  std::array<char, kBufferSize> buffer{};
  std::size_t fill = 0;
  std::size_t position = 0;  // input only
  bool data_remains = true;  // input only
  // Input only: when plain_known, the buffer from `position` up to `plain_until` holds no NUL,
  // no Ctrl-Z and no byte `plain_for` (the byte that the last read looked for), so that a line's
  // bytes there are taken as they stand up to its CR.
  std::size_t plain_until = 0;
  int plain_for = 0;
  bool plain_known = false;
  bool empty_pending = true;  // output only
};

// What read_line_holding looks for when any line will do.
inline constexpr int kAnyLine = -1;

// Input: reads the next line without its line end and gives whether it holds the byte `wanted`
// (kAnyLine: any line); fault 62 when no byte remains, fault 5 when the line is longer than
// kMaxLineLength (NULs not counted). A line that holds the byte is left in `line`, whose storage
// is reused from call to call; one that does not leaves `line` empty, and its text is never
// built.
bool read_line_holding(LineFile& file, int wanted, std::string& line, Place place);

// Input: whether no byte remains to be read; consumes nothing.
bool at_end(LineFile& file, Place place);

// Output: the bytes of the text, then CR LF, through the buffer. A write that stores fewer bytes
// than asked is a full disk: the file is closed and released at once (the slot is emptied), with
// the bytes still waiting, and fault 61 is raised. A refused cut releases the file too (write_out).
void write_line(std::unique_ptr<LineFile>& slot, std::string_view text, Place place);

// Output: cuts the file to length 0 at its first write-out, then writes what waits in the buffer.
// A cut that is refused closes and releases the file at once (the slot is emptied), with the
// bytes still waiting, and raises its fault: nothing is ever written to a file that was not cut.
void write_out(std::unique_ptr<LineFile>& slot, Place place);

}  // namespace hof
