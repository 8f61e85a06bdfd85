#include "services/channel_table.h"

#include <new>

#include "host/file_system.h"
#include "services/dos_name.h"
#include "services/file_faults.h"
#include "services/line_file.h"

namespace hof {
namespace {

bool in_range(int channel) { return channel >= 1 && channel <= kMaxChannel; }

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

// A new file is made and opened in one step, so that it is written through the open that made
// it whatever permissions the user's umask gives it. A name that is taken already is an existing
// file, opened as it stands (a link to nothing is then not found: no file is made through a
// link). Opening keeps the file's contents: it is cut only at its first write-out.
OpenedFile open_output_handle(FileSystem& files, const std::string& path, const CallSite& site) {
  const OpenedFile created = files.create(path);
  if (created.refusal == FileRefusal::none) return created;
  if (created.refusal != FileRefusal::exists) raise_fault(creation_fault(created.refusal), site);
  const OpenedFile opened = files.open_for_writing(path);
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
  try {
    return hof::read_line(file, site);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, site);
  }
}

bool ChannelTable::at_end(int channel, const CallSite& site) {
  if (!is_open(channel)) raise_fault(kBadFileNameOrNumber, site);
  LineFile& file = *channels_[static_cast<std::size_t>(channel)];
  if (file.mode != FileMode::input) raise_fault(kBadFileMode, site);
  return hof::at_end(file, site);
}

void ChannelTable::write_line(int channel, std::string_view text, const CallSite& site) {
  if (!is_open(channel)) raise_fault(kBadFileNameOrNumber, site);
  auto& slot = channels_[static_cast<std::size_t>(channel)];
  if (slot->mode != FileMode::output) raise_fault(kBadFileMode, site);
  hof::write_line(slot, text, site);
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
