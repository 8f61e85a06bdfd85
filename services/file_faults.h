// How the refusals of the file system become the line files' faults: one mapping for every
// refusal, and the few places where a refusal means something else for one operation (opening
// the bulletin, making a new file, reading or writing a file that is open).
#pragma once

#include "host/file_system.h"
#include "services/run_error.h"

namespace hof {

// The fault that fits a refusal of the system. A refusal without a fault of its own is an access
// error, never a fault that would send the operator looking for the wrong cause.
int fault_of(FileRefusal refusal);

// Reading, writing, cutting or closing a file that is open: it has been found and has its
// handle, so whatever the system says of names or handles is an access error.
int transfer_fault(FileRefusal refusal);

// Opening the bulletin: a refusal without a fault of its own means that the name leads to no
// file that can be read (a link that loops, a name too long for the host), so "File not found".
int input_open_fault(FileRefusal refusal);

// Making a new file: a missing file means that its folder is gone, and no room means that the
// folder can take no further entry.
int creation_fault(FileRefusal refusal);

// A refusal of an open file's read, write or cut: an end request that cut a wait short ends the
// run, any other refusal is its fault.
[[noreturn]] void raise_transfer_refusal(FileRefusal refusal, Place place);

}  // namespace hof
