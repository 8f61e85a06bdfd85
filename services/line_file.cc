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

// Bytes that a line takes as they are, with no rule of their own.
constexpr std::array<bool, 256> kOrdinary = [] {
  std::array<bool, 256> ordinary{};
  ordinary.fill(true);
  for (const unsigned char special : {kCarriageReturn, kLineFeed, kNul, kCtrlZ})
    ordinary[special] = false;
  return ordinary;
}();

// The next byte of an input file, or kEndOfData at its physical end or its first Ctrl-Z.
int fetch_byte(LineFile& file, Place place) {
  if (!file.data_remains) return kEndOfData;
  if (file.position == file.fill) {
    const Transfer read = file.files.read(file.handle, file.buffer);
    if (read.refusal != FileRefusal::none) raise_transfer_refusal(read.refusal, place);
    if (read.count == 0) {
      file.data_remains = false;
      return kEndOfData;
    }
    file.fill = read.count;
    file.position = 0;
  }
  const auto byte = static_cast<unsigned char>(file.buffer[file.position++]);
  if (byte == kCtrlZ) {
    --file.position;
    file.data_remains = false;
    return kEndOfData;
  }
  return byte;
}

void unread_byte(LineFile& file) { --file.position; }

void store(std::string& line, const char* bytes, std::size_t count, Place place) {
  if (line.size() + count > kMaxLineLength) raise_fault(kIllegalFunctionCall, place);
  line.append(bytes, count);
}

// Takes the ordinary bytes that stand next in the buffer into the line in one piece, so that
// a line costs a few appends rather than one per byte. Returns how many it took.
std::size_t store_ordinary_run(LineFile& file, std::string& line, Place place) {
  const std::size_t start = file.position;
  std::size_t end = start;
  // Every byte with a rule of its own is below 32: eight bytes at a time are passed over while
  // none of them is (a byte below n shows in (x - n * 0x0101..) & ~x & 0x8080.., for n <= 128).
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  while (end + sizeof(std::uint64_t) <= file.fill) {
    std::uint64_t word;
    std::memcpy(&word, file.buffer.data() + end, sizeof word);
    if (((word - 32 * kOnes) & ~word & (0x80 * kOnes)) != 0) break;
    end += sizeof word;
  }
  while (end < file.fill && kOrdinary[static_cast<unsigned char>(file.buffer[end])]) ++end;
  store(line, file.buffer.data() + start, end - start, place);
  file.position = end;
  return end - start;
}

std::string collect_line(LineFile& file, int byte, Place place) {
  std::string line;
  bool after_lf = false;  // the byte fetched directly before, within this line, was an LF
  for (;;) {
    if (byte == kCarriageReturn && !after_lf) {
      const int next = fetch_byte(file, place);
      if (next != kEndOfData && next != kLineFeed) unread_byte(file);
      return line;
    }
    if (byte == kNul) {
      after_lf = false;
    } else {
      const char stored = static_cast<char>(byte);
      store(line, &stored, 1, place);
      after_lf = byte == kLineFeed;
    }
    if (store_ordinary_run(file, line, place) > 0) after_lf = false;
    byte = fetch_byte(file, place);
    if (byte == kEndOfData) return line;
  }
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

std::string read_line(LineFile& file, Place place) {
  const int first = fetch_byte(file, place);
  if (first == kEndOfData) raise_fault(kInputPastEndOfFile, place);
  return collect_line(file, first, place);
}

bool at_end(LineFile& file, Place place) {
  if (fetch_byte(file, place) == kEndOfData) return true;
  unread_byte(file);
  return false;
}

void write_line(std::unique_ptr<LineFile>& slot, std::string_view text, Place place) {
  put_bytes(slot, text, place);
  put_bytes(slot, kLineEnd, place);
}

}  // namespace hof
