#include "services/line_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "screen/control_codes.h"
#include "services/file_faults.h"

namespace hof {
namespace {

constexpr int kEndOfData = -1;

// Reads the next block into the buffer; false at the physical end of the data.
bool fill_buffer(LineFile& file, Place place) {
  const Transfer read = file.files.read(file.handle, file.buffer);
  if (read.refusal != FileRefusal::none) raise_transfer_refusal(read.refusal, place);
  if (read.count == 0) {
    file.data_remains = false;
    return false;
  }
  file.fill = read.count;
  file.position = 0;
  file.plain_until = 0;
  file.plain_known = false;
  return true;
}

// The next byte of an input file, left in place, or kEndOfData at its physical end or its first
// Ctrl-Z. A fetch and a put-back in one: a Ctrl-Z stays where it stands, and the data end there.
int peek_byte(LineFile& file, Place place) {
  if (!file.data_remains) return kEndOfData;
  if (file.position == file.fill && !fill_buffer(file, place)) return kEndOfData;
  const auto byte = static_cast<unsigned char>(file.buffer[file.position]);
  if (byte == kCtrlZ) {
    file.data_remains = false;
    return kEndOfData;
  }
  return byte;
}

// The index of the first NUL, Ctrl-Z or `wanted` byte in the buffer from `position` on, or
// `fill`: up to there a line's bytes are taken as they stand up to its CR, and none is the one
// wanted. Looked for once per such byte and per block, not once per line.
std::size_t plain_end(LineFile& file, int wanted) {
  if (!file.plain_known || file.plain_until < file.position || file.plain_for != wanted) {
    const char* from = file.buffer.data() + file.position;
    const std::size_t count = file.fill - file.position;
    std::size_t until = file.fill;
    for (const int stop : {int{kNul}, int{kCtrlZ}, wanted}) {
      if (stop == kAnyLine) continue;
      if (const void* found = std::memchr(from, stop, count)) {
        until = std::min(
            until, static_cast<std::size_t>(static_cast<const char*>(found) - file.buffer.data()));
      }
    }
    file.plain_until = until;
    file.plain_for = wanted;
    file.plain_known = true;
  }
  return file.plain_until;
}

// Steps over the NULs that stand next in the buffer, eight at a time where it can.
void skip_nuls(LineFile& file) {
  std::size_t at = file.position;
  while (at + sizeof(std::uint64_t) <= file.fill) {
    std::uint64_t word;
    std::memcpy(&word, file.buffer.data() + at, sizeof word);
    if (word != 0) break;
    at += sizeof word;
  }
  while (at < file.fill && file.buffer[at] == '\0') ++at;
  file.position = at;
}

// What the line being collected has taken so far.
struct LineSoFar {
  std::string& text;       // its bytes, once they may be needed
  std::size_t length = 0;  // its bytes, stored or not, NULs not counted
  bool holds = false;      // whether it holds the byte wanted
  bool after_lf = false;   // the byte fetched directly before, within the line, was an LF
};

// Takes the buffer's bytes from `position` up to `end` into the line. A line that may still hold
// the byte wanted keeps them, so that its text can be built; one that ends with them without it
// never stores them.
void take(LineFile& file, std::size_t end, LineSoFar& line, bool line_ends, Place place) {
  const std::size_t count = end - file.position;
  if (count == 0) return;
  line.length += count;
  if (line.length > kMaxLineLength) raise_fault(kIllegalFunctionCall, place);
  if (line.holds || !line_ends || !line.text.empty()) {
    line.text.append(file.buffer.data() + file.position, count);
  }
  line.after_lf = file.buffer[end - 1] == static_cast<char>(kLineFeed);
  file.position = end;
}

// Reads the line that begins at the next byte (one is known to remain) up to its end and gives
// whether it holds the byte `wanted` (kAnyLine: every line does). A line that holds it is left
// in `text`, whose storage is kept from line to line; for another, `text` is left empty, and
// a line that lies wholly in the buffer is never copied at all.
bool collect_line(LineFile& file, std::string& text, int wanted, Place place) {
  text.clear();
  LineSoFar line{text};
  line.holds = wanted == kAnyLine;
  for (;;) {
    if (file.position == file.fill && !fill_buffer(file, place)) break;
    const std::size_t plain = plain_end(file, wanted);
    const char* from = file.buffer.data() + file.position;
    const auto* cr =
        static_cast<const char*>(std::memchr(from, kCarriageReturn, plain - file.position));
    if (cr != nullptr) {
      const auto at = static_cast<std::size_t>(cr - file.buffer.data());
      const bool after_lf =
          at > file.position ? cr[-1] == static_cast<char>(kLineFeed) : line.after_lf;
      if (after_lf) {
        // A CR directly after an LF of the line is one of its bytes.
        take(file, at + 1, line, false, place);
        continue;
      }
      take(file, at, line, true, place);
      // The CR ends the line; an LF right after it is the line end's second half.
      ++file.position;
      if (peek_byte(file, place) == kLineFeed) ++file.position;
      break;
    }
    take(file, plain, line, false, place);
    if (plain == file.fill) continue;
    const auto stop = static_cast<unsigned char>(file.buffer[plain]);
    if (stop == kCtrlZ) {
      file.data_remains = false;  // the data end here; the Ctrl-Z is never delivered
      break;
    }
    if (stop == kNul) {
      skip_nuls(file);
      line.after_lf = false;
      continue;
    }
    line.holds = true;  // the byte wanted
    take(file, plain + 1, line, false, place);
  }
  if (!line.holds) text.clear();
  return line.holds;
}

// A write that stored fewer bytes than asked is a full disk: the file is closed and released at
// once, with the bytes still waiting, and the channel is free. So is a file whose write an end
// request cut short, so that nothing waits on it again.
void check_stored(std::unique_ptr<LineFile>& slot, const Transfer& written, std::size_t asked,
                  Place place) {
  if (written.refusal == FileRefusal::none && written.count == asked) return;
  if (written.refusal == FileRefusal::interrupted) {
    slot.reset();
    throw EndRequest{};
  }
  if (written.refusal == FileRefusal::none || written.refusal == FileRefusal::no_room) {
    slot.reset();
    raise_fault(kDiskFull, place);
  }
  raise_fault(transfer_fault(written.refusal), place);
}

void put_bytes(std::unique_ptr<LineFile>& slot, std::string_view bytes, Place place) {
  while (!bytes.empty()) {
    LineFile& file = *slot;
    if (file.fill == kBufferSize) {
      write_out(slot, place);
      if (bytes.size() >= kBufferSize) {
        const Transfer written = file.files.write(file.handle, bytes);
        check_stored(slot, written, bytes.size(), place);
        return;
      }
    }
    const std::size_t count = std::min(kBufferSize - file.fill, bytes.size());
    std::memcpy(file.buffer.data() + file.fill, bytes.data(), count);
    file.fill += count;
    bytes.remove_prefix(count);
  }
}

}  // namespace

void write_out(std::unique_ptr<LineFile>& slot, Place place) {
  LineFile& file = *slot;
  if (file.empty_pending) {
    // A file that cannot be cut (a FIFO, a terminal or another device, a failing disk) is
    // never written: it is closed and released at once, with the bytes still waiting, so that
    // the closing after the fault finds nothing more to write to it.
    const FileRefusal cut = file.files.cut_to_empty(file.handle);
    if (cut != FileRefusal::none) {
      slot.reset();
      raise_transfer_refusal(cut, place);
    }
    file.empty_pending = false;
  }
  if (file.fill == 0) return;
  const std::size_t asked = file.fill;
  file.fill = 0;
  const Transfer written =
      file.files.write(file.handle, std::span<const char>(file.buffer.data(), asked));
  check_stored(slot, written, asked, place);
}

bool read_line_holding(LineFile& file, int wanted, std::string& line, Place place) {
  if (peek_byte(file, place) == kEndOfData) raise_fault(kInputPastEndOfFile, place);
  return collect_line(file, line, wanted, place);
}

bool at_end(LineFile& file, Place place) { return peek_byte(file, place) == kEndOfData; }

void write_line(std::unique_ptr<LineFile>& slot, std::string_view text, Place place) {
  put_bytes(slot, text, place);
  put_bytes(slot, kLineEnd, place);
}

}  // namespace hof
