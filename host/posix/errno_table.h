// How the host's error numbers become the refusals that the seams report.
#pragma once

#include "host/file_system.h"
#include "host/process_start.h"

namespace hof {

// The refusal of a file operation that failed with the error number. An error number without a
// kind of its own is other, never a kind that would mislead (no file handle left, say).
FileRefusal refusal_of_errno(int error);

// The refusal of a whole-file lock that failed with the error number. Another holder's lock
// (EAGAIN, EACCES) and a lock that cannot be had (ENOLCK: the host's lock table is full, or a
// network file system's lock service failed) are locked; a file or a host that knows no lock of
// that family (EINVAL, EOPNOTSUPP, ENOSYS) is no refusal, so that such a file is used unlocked,
// as no other program can lock it that way either.
FileRefusal refusal_of_lock_errno(int error);

// The failure of a program start that failed with the error number: only a lack of memory is
// no_memory; a process limit (EAGAIN) and everything else is other.
StartFailure start_failure_of_errno(int error);

}  // namespace hof
