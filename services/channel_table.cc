#include "services/channel_table.h"

#include <new>

#include "host/file_system.h"
#include "services/dos_name.h"
#include "services/file_faults.h"
#include "services/line_file.h"

namespace hof {
namespace {

using Channels = std::array<std::unique_ptr<LineFile>, kMaxChannel + 1>;

bool in_range(int channel) { return channel >= 1 && channel <= kMaxChannel; }

// The slot of a channel that is open; fault 52 for any other channel.
std::unique_ptr<LineFile>& open_slot(Channels& channels, int channel, Place place) {
  if (!in_range(channel) || !channels[static_cast<std::size_t>(channel)]) {
    raise_fault(kBadFileNameOrNumber, place);
  }
  return channels[static_cast<std::size_t>(channel)];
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

OpenedFile open_input_handle(FileSystem& files, const std::string& path, Place place) {
  const OpenedFile opened = files.open_for_reading(path);
  if (opened.refusal != FileRefusal::none) raise_fault(input_open_fault(opened.refusal), place);
  return opened;
}

// A new file is made and opened in one step, so that it is written through the open that made
// it whatever permissions the user's umask gives it. A name that is taken already is an existing
// file, opened as it stands (a link to nothing is then not found: no file is made through a
// link). Opening keeps the file's contents: it is cut only at its first write-out.
OpenedFile open_output_handle(FileSystem& files, const std::string& path, Place place) {
  const OpenedFile created = files.create(path);
  if (created.refusal == FileRefusal::none) return created;
  if (created.refusal != FileRefusal::exists) raise_fault(creation_fault(created.refusal), place);
  const OpenedFile opened = files.open_for_writing(path);
  if (opened.refusal != FileRefusal::none) raise_fault(fault_of(opened.refusal), place);
  return opened;
}

// Two channels conflict when an output is among them: an input may share its file with other
// inputs only.
bool conflicts(FileMode mode, const LineFile& other) {
  return mode == FileMode::output || other.mode == FileMode::output;
}

void open_channel(FileSystem& files, Channels& channels, int channel, std::string_view name,
                  FileMode mode, Place place) {
  if (channel < 0 || channel > kMaxChannel) raise_fault(kBadFileNameOrNumber, place);
  DosPath path = make_dos_path(name, place);
  if (channel == 0) raise_fault(kBadFileNameOrNumber, place);
  if (channels[static_cast<std::size_t>(channel)]) raise_fault(kFileAlreadyOpen, place);
  for (const auto& other : channels) {
    if (other && other->path == path.full && conflicts(mode, *other)) {
      raise_fault(kFileAlreadyOpen, place);
    }
  }
  const HostFile host = locate_host_file(files, path);
  if (host.match == HostMatch::directory_missing) raise_fault(kPathNotFound, place);
  if (host.match == HostMatch::refused) raise_fault(fault_of(host.refusal), place);
  HandleGuard guard{files, mode == FileMode::input ? open_input_handle(files, host.path, place)
                                                   : open_output_handle(files, host.path, place)};
  // The same file under another name (a hard or a symbolic link) conflicts as the same name
  // does. This comes before the lock, which the run's own channel on that file would refuse, and
  // before anything is cut or written: the opens above keep a file's contents.
  for (const auto& other : channels) {
    if (other && other->identity == guard.opened.identity && conflicts(mode, *other)) {
      raise_fault(kFileAlreadyOpen, place);
    }
  }
  // Held until the close: no other program rewrites the bulletin while it is read, nor writes a
  // new file (and no second run cuts it) while this run writes it.
  const FileRefusal locked = files.lock(
      guard.opened.handle, mode == FileMode::input ? LockKind::shared : LockKind::exclusive);
  if (locked != FileRefusal::none) {
    raise_fault(mode == FileMode::input ? input_open_fault(locked) : fault_of(locked), place);
  }
  channels[static_cast<std::size_t>(channel)] =
      std::make_unique<LineFile>(files, guard.opened, channel, mode, std::move(path.full));
  guard.kept = true;
}

// read_line and read_line_holding: the channel's checks, then the line.
bool read_into(Channels& channels, int channel, int wanted, std::string& line, Place place) {
  LineFile& file = *open_slot(channels, channel, place);
  if (file.mode != FileMode::input) raise_fault(kInputPastEndOfFile, place);
  try {
    return read_line_holding(file, wanted, line, place);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, place);
  }
}

}  // namespace

ChannelTable::ChannelTable(FileSystem& files) : files_(files) {}

ChannelTable::~ChannelTable() = default;

void ChannelTable::open_for_input(int channel, std::string_view name, Place place) {
  try {
    open_channel(files_, channels_, channel, name, FileMode::input, place);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfMemory, place);
  }
}

void ChannelTable::open_for_output(int channel, std::string_view name, Place place) {
  try {
    open_channel(files_, channels_, channel, name, FileMode::output, place);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfMemory, place);
  }
}

std::string ChannelTable::read_line(int channel, Place place) {
  std::string line;
  read_into(channels_, channel, kAnyLine, line, place);
  return line;
}

bool ChannelTable::read_line_holding(int channel, char wanted, std::string& line, Place place) {
  return read_into(channels_, channel, static_cast<unsigned char>(wanted), line, place);
}

bool ChannelTable::at_end(int channel, Place place) {
  LineFile& file = *open_slot(channels_, channel, place);
  if (file.mode != FileMode::input) raise_fault(kBadFileMode, place);
  return hof::at_end(file, place);
}

void ChannelTable::write_line(int channel, std::string_view text, Place place) {
  std::unique_ptr<LineFile>& slot = open_slot(channels_, channel, place);
  if (slot->mode != FileMode::output) raise_fault(kBadFileMode, place);
  hof::write_line(slot, text, place);
}

void ChannelTable::close_channel(int channel, Place place) {
  if (!is_open(channel)) return;
  // The channel is free from here on, whatever the close runs into.
  std::unique_ptr<LineFile> file = std::move(channels_[static_cast<std::size_t>(channel)]);
  if (file->mode == FileMode::output) write_out(file, place);
  const FileRefusal closed = file->close_in_system();
  if (closed != FileRefusal::none) raise_fault(transfer_fault(closed), place);
}

void ChannelTable::close_all(Place place) {
  for (int channel = 1; channel <= kMaxChannel; ++channel) close_channel(channel, place);
}

void ChannelTable::close_all_despite_faults(const std::function<void(const RunError&)>& on_fault,
                                            Place place) {
  for (int channel = 1; channel <= kMaxChannel; ++channel) {
    try {
      close_channel(channel, place);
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
