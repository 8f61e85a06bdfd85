#include "services/line_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "host/file_system.h"
#include "screen/control_codes.h"
#include "services/dos_name.h"

namespace hof {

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
  int channel;
  FileMode mode;
  std::string path;  // the DOS path: two channels hold the same file when these are equal
  std::array<char, kBufferSize> buffer{};
  std::size_t fill = 0;
  std::size_t position = 0;   // input only
  bool data_remains = true;   // input only
  bool empty_pending = true;  // output only
};

namespace {

constexpr int kEndOfData = -1;

bool in_range(int channel) { return channel >= 1 && channel <= kMaxChannel; }

// The fault that fits a refusal of the system; the operations below differ from it only where
// a refusal means something else for them. A refusal without a fault of its own is an access
// error, never a fault that would send the operator looking for the wrong cause.
int fault_of(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::not_found:
      return kFileNotFound;
    case FileRefusal::path_not_found:
      return kPathNotFound;
    case FileRefusal::no_free_handle:
      return kTooManyFiles;
    case FileRefusal::locked:
    case FileRefusal::write_protected:
      return kPermissionDenied;
    case FileRefusal::no_room:
      return kDiskFull;
    case FileRefusal::device_error:
      return kDeviceIoError;
    case FileRefusal::no_device:
      return kDeviceUnavailable;
    case FileRefusal::no_memory:
      return kOutOfMemory;
    default:  // access denied, and anything else
      return kPathFileAccessError;
  }
}

// Reading, writing, cutting or closing a file that is open: it has been found and has its
// handle, so whatever the system says of names or handles is an access error.
int transfer_fault(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::not_found:
    case FileRefusal::path_not_found:
    case FileRefusal::no_free_handle:
      return kPathFileAccessError;
    default:
      return fault_of(refusal);
  }
}

// Opening the bulletin: a refusal without a fault of its own means that the name leads to no
// file that can be read (a link that loops, a name too long for the host), so "File not found".
int input_open_fault(FileRefusal refusal) {
  return refusal == FileRefusal::other ? kFileNotFound : fault_of(refusal);
}

// Making a new file: a missing file means that its folder is gone, and no room means that the
// folder can take no further entry.
int creation_fault(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::not_found:
      return kPathNotFound;
    case FileRefusal::no_room:
      return kTooManyFiles;
    default:
      return fault_of(refusal);
  }
}

// A refusal of an open file's read, write or cut: an end request that cut a wait short ends the
// run, any other refusal is its fault.
[[noreturn]] void raise_transfer_refusal(FileRefusal refusal, const CallSite& site) {
  if (refusal == FileRefusal::interrupted) throw EndRequest{};
  raise_fault(transfer_fault(refusal), site);
}

// Bytes that a line takes as they are, with no rule of their own.
constexpr std::array<bool, 256> kOrdinary = [] {
  std::array<bool, 256> ordinary{};
  ordinary.fill(true);
  for (const unsigned char special : {kCarriageReturn, kLineFeed, kNul, kCtrlZ})
    ordinary[special] = false;
  return ordinary;
}();

// The next byte of an input file, or kEndOfData at its physical end or its first Ctrl-Z.
int fetch(LineFile& file, const CallSite& site) {
  if (!file.data_remains) return kEndOfData;
  if (file.position == file.fill) {
    const Transfer read = file.files.read(file.handle, file.buffer);
    if (read.refusal != FileRefusal::none) raise_transfer_refusal(read.refusal, site);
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

void store(std::string& line, const char* bytes, std::size_t count, const CallSite& site) {
  if (line.size() + count > kMaxLineLength) raise_fault(kIllegalFunctionCall, site);
  line.append(bytes, count);
}

// Takes the ordinary bytes that stand next in the buffer into the line in one piece, so that
// a line costs a few appends rather than one per byte. Returns how many it took.
std::size_t store_ordinary_run(LineFile& file, std::string& line, const CallSite& site) {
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
  store(line, file.buffer.data() + start, end - start, site);
  file.position = end;
  return end - start;
}

std::string collect_line(LineFile& file, int byte, const CallSite& site) {
  std::string line;
  bool after_lf = false;  // the byte fetched directly before, within this line, was an LF
  for (;;) {
    if (byte == kCarriageReturn && !after_lf) {
      const int next = fetch(file, site);
      if (next != kEndOfData && next != kLineFeed) unread_byte(file);
      return line;
    }
    if (byte == kNul) {
      after_lf = false;
    } else {
      const char stored = static_cast<char>(byte);
      store(line, &stored, 1, site);
      after_lf = byte == kLineFeed;
    }
    if (store_ordinary_run(file, line, site) > 0) after_lf = false;
    byte = fetch(file, site);
    if (byte == kEndOfData) return line;
  }
}

// A write that stored fewer bytes than asked is a full disk: the file is closed and released at
// once, with the bytes still waiting, and the channel is free. So is a file whose write an end
// request cut short, so that nothing waits on it again.
void check_stored(std::unique_ptr<LineFile>& slot, const Transfer& written, std::size_t asked,
                  const CallSite& site) {
  if (written.refusal == FileRefusal::none && written.count == asked) return;
  if (written.refusal == FileRefusal::interrupted) {
    slot.reset();
    throw EndRequest{};
  }
  if (written.refusal == FileRefusal::none || written.refusal == FileRefusal::no_room) {
    slot.reset();
    raise_fault(kDiskFull, site);
  }
  raise_fault(transfer_fault(written.refusal), site);
}

// Cuts the file at its first write-out, then writes what waits in the buffer.
void write_out(std::unique_ptr<LineFile>& slot, const CallSite& site) {
  LineFile& file = *slot;
  if (file.empty_pending) {
    file.empty_pending = false;
    const FileRefusal cut = file.files.cut_to_empty(file.handle);
    if (cut != FileRefusal::none) raise_transfer_refusal(cut, site);
  }
  if (file.fill == 0) return;
  const std::size_t asked = file.fill;
  file.fill = 0;
  const Transfer written =
      file.files.write(file.handle, std::span<const char>(file.buffer.data(), asked));
  check_stored(slot, written, asked, site);
}

void put_bytes(std::unique_ptr<LineFile>& slot, std::string_view bytes, const CallSite& site) {
  while (!bytes.empty()) {
    LineFile& file = *slot;
    if (file.fill == kBufferSize) {
      write_out(slot, site);
      if (bytes.size() >= kBufferSize) {
        const Transfer written = file.files.write(file.handle, bytes);
        check_stored(slot, written, bytes.size(), site);
        return;
      }
    }
    const std::size_t count = std::min(kBufferSize - file.fill, bytes.size());
    std::memcpy(file.buffer.data() + file.fill, bytes.data(), count);
    file.fill += count;
    bytes.remove_prefix(count);
  }
}

// Closes a handle that has no LineFile yet, unless the open went through.
struct HandleGuard {
  FileSystem& files;
  OpenedFile opened;
  bool kept = false;
  ~HandleGuard() {
    if (!kept) files.close(opened.handle);
  }
};

OpenedFile open_input_handle(FileSystem& files, const std::string& path, const CallSite& site) {
  const OpenedFile opened = files.open_for_reading(path);
  if (opened.refusal != FileRefusal::none) raise_fault(input_open_fault(opened.refusal), site);
  return opened;
}

// A missing file is made first; "exists" then means that something took the name meanwhile
// (or that the name is a link to nothing, through which no file is made), which the second
// opening tells about. Opening keeps the file's contents: it is cut only at its first write-out.
OpenedFile open_output_handle(FileSystem& files, const std::string& path, const CallSite& site) {
  OpenedFile opened = files.open_for_writing(path);
  if (opened.refusal == FileRefusal::not_found) {
    const FileRefusal created = files.create(path);
    if (created != FileRefusal::none && created != FileRefusal::exists) {
      raise_fault(creation_fault(created), site);
    }
    opened = files.open_for_writing(path);
  }
  if (opened.refusal != FileRefusal::none) raise_fault(fault_of(opened.refusal), site);
  return opened;
}

// Two channels conflict when an output is among them: an input may share its file with other
// inputs only.
bool conflicts(FileMode mode, const LineFile& other) {
  return mode == FileMode::output || other.mode == FileMode::output;
}

void open_channel(FileSystem& files,
                  std::array<std::unique_ptr<LineFile>, kMaxChannel + 1>& channels, int channel,
                  std::string_view name, FileMode mode, const CallSite& site) {
  if (channel < 0 || channel > kMaxChannel) raise_fault(kBadFileNameOrNumber, site);
  DosPath path = make_dos_path(name, site);
  if (channel == 0) raise_fault(kBadFileNameOrNumber, site);
  if (channels[static_cast<std::size_t>(channel)]) raise_fault(kFileAlreadyOpen, site);
  for (const auto& other : channels) {
    if (other && other->path == path.full && conflicts(mode, *other)) {
      raise_fault(kFileAlreadyOpen, site);
    }
  }
  const HostFile host = locate_host_file(files, path);
  if (host.match == HostMatch::directory_missing) raise_fault(kPathNotFound, site);
  HandleGuard guard{files, mode == FileMode::input ? open_input_handle(files, host.path, site)
                                                   : open_output_handle(files, host.path, site)};
  // The same file under another name (a hard or a symbolic link) conflicts as the same name
  // does. This comes before the lock, which the run's own channel on that file would refuse, and
  // before anything is cut or written: the opens above keep a file's contents.
  for (const auto& other : channels) {
    if (other && other->identity == guard.opened.identity && conflicts(mode, *other)) {
      raise_fault(kFileAlreadyOpen, site);
    }
  }
  // Held until the close: no other program rewrites the bulletin while it is read, nor writes a
  // new file (and no second run cuts it) while this run writes it.
  const FileRefusal locked = files.lock(
      guard.opened.handle, mode == FileMode::input ? LockKind::shared : LockKind::exclusive);
  if (locked != FileRefusal::none) {
    raise_fault(mode == FileMode::input ? input_open_fault(locked) : fault_of(locked), site);
  }
  channels[static_cast<std::size_t>(channel)] =
      std::make_unique<LineFile>(files, guard.opened, channel, mode, std::move(path.full));
  guard.kept = true;
}

}  // namespace

ChannelTable::ChannelTable(FileSystem& files) : files_(files) {}

ChannelTable::~ChannelTable() = default;

void ChannelTable::open_for_input(int channel, std::string_view name, const CallSite& site) {
  try {
    open_channel(files_, channels_, channel, name, FileMode::input, site);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfMemory, site);
  }
}

void ChannelTable::open_for_output(int channel, std::string_view name, const CallSite& site) {
  try {
    open_channel(files_, channels_, channel, name, FileMode::output, site);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfMemory, site);
  }
}

std::string ChannelTable::read_line(int channel, const CallSite& site) {
  if (!is_open(channel)) raise_fault(kBadFileNameOrNumber, site);
  LineFile& file = *channels_[static_cast<std::size_t>(channel)];
  if (file.mode != FileMode::input) raise_fault(kInputPastEndOfFile, site);
  const int first = fetch(file, site);
  if (first == kEndOfData) raise_fault(kInputPastEndOfFile, site);
  try {
    return collect_line(file, first, site);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, site);
  }
}

bool ChannelTable::at_end(int channel, const CallSite& site) {
  if (!is_open(channel)) raise_fault(kBadFileNameOrNumber, site);
  LineFile& file = *channels_[static_cast<std::size_t>(channel)];
  if (file.mode != FileMode::input) raise_fault(kBadFileMode, site);
  if (fetch(file, site) == kEndOfData) return true;
  unread_byte(file);
  return false;
}

void ChannelTable::write_line(int channel, std::string_view text, const CallSite& site) {
  if (!is_open(channel)) raise_fault(kBadFileNameOrNumber, site);
  auto& slot = channels_[static_cast<std::size_t>(channel)];
  if (slot->mode != FileMode::output) raise_fault(kBadFileMode, site);
  put_bytes(slot, text, site);
  put_bytes(slot, kLineEnd, site);
}

void ChannelTable::close_channel(int channel, const CallSite& site) {
  if (!is_open(channel)) return;
  // The channel is free from here on, whatever the close runs into.
  std::unique_ptr<LineFile> file = std::move(channels_[static_cast<std::size_t>(channel)]);
  if (file->mode == FileMode::output) write_out(file, site);
  const FileRefusal closed = file->close_in_system();
  if (closed != FileRefusal::none) raise_fault(transfer_fault(closed), site);
}

void ChannelTable::close_all(const CallSite& site) {
  for (int channel = 1; channel <= kMaxChannel; ++channel) close_channel(channel, site);
}

void ChannelTable::close_all_despite_faults(const std::function<void(const RunError&)>& on_fault,
                                            const CallSite& site) {
  for (int channel = 1; channel <= kMaxChannel; ++channel) {
    try {
      close_channel(channel, site);
    } catch (const RunError& fault) {
      on_fault(fault);
    } catch (const EndRequest&) {
      // The file waited on a reader while the run is being ended: it is freed like the others.
    }
  }
}

bool ChannelTable::is_open(int channel) const {
  return in_range(channel) && channels_[static_cast<std::size_t>(channel)] != nullptr;
}

}  // namespace hof
