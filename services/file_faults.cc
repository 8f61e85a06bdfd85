/*
 * Turns a file system refusal into a fault number; the variants for one operation override a few
 * refusals and leave the rest to fault_of, so a change there reaches them too.
 */
#include "services/file_faults.h"

namespace hof {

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
    // FileRefusal::none would land here as well, so callers rule out success first.
    default:  // access denied, and anything else
      return kPathFileAccessError;
  }
}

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

int input_open_fault(FileRefusal refusal) {
  // Only `other` is singled out: access_denied still gives kPathFileAccessError.
  return refusal == FileRefusal::other ? kFileNotFound : fault_of(refusal);
}

int creation_fault(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::not_found:
      return kPathNotFound;
    // The same refusal from a write gives kDiskFull, through fault_of.
    case FileRefusal::no_room:
      return kTooManyFiles;
    default:
      return fault_of(refusal);
  }
}

void raise_transfer_refusal(FileRefusal refusal, Place place) {
  // Tested before the mapping, which would turn an interruption into kPathFileAccessError.
  if (refusal == FileRefusal::interrupted) throw EndRequest{};
  raise_fault(transfer_fault(refusal), place);
}

}  // namespace hof
