/*
 * Turns a fault number and a place into a thrown RunError, and a pending end request into a thrown
 * EndRequest. raise_fault builds its exception through RunError::fault, which takes the message
 * from a constant table by way of fault_text. The two exits stay separate, since EndRequest
 * carries neither number nor place.
 */
#include "services/run_error.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "host/system_state.h"

namespace hof {
namespace {

struct FaultName {
  int number;
  std::string_view text;
};

// A fault number added to the enum needs a row here too, or it reads as "Unprintable error". The
// views point at string literals, so they stay valid for the whole run.
constexpr std::array kFaultTable = {
    FaultName{kIllegalFunctionCall, "Illegal function call"},
    FaultName{kOverflow, "Overflow"},
    FaultName{kOutOfMemory, "Out of memory"},
    FaultName{kSubscriptOutOfRange, "Subscript out of range"},
    FaultName{kTypeMismatch, "Type mismatch"},
    FaultName{kOutOfStringSpace, "Out of string space"},
    FaultName{kDeviceFault, "Device fault"},
    FaultName{kBadFileNameOrNumber, "Bad file name or number"},
    FaultName{kFileNotFound, "File not found"},
    FaultName{kBadFileMode, "Bad file mode"},
    FaultName{kFileAlreadyOpen, "File already open"},
    FaultName{kDeviceIoError, "Device I/O error"},
    FaultName{kDiskFull, "Disk full"},
    FaultName{kInputPastEndOfFile, "Input past end of file"},
    FaultName{kBadFileName, "Bad file name"},
    FaultName{kTooManyFiles, "Too many files"},
    FaultName{kDeviceUnavailable, "Device unavailable"},
    FaultName{kPermissionDenied, "Permission denied"},
    FaultName{kDiskNotReady, "Disk not ready"},
    FaultName{kDiskMediaError, "Disk-media error"},
    FaultName{kPathFileAccessError, "Path/File access error"},
    FaultName{kPathNotFound, "Path not found"},
};

}  // namespace

std::string format_place(Place place) {
  // Four digits, a colon, four digits and the terminating null fill the ten bytes exactly; 16-bit
  // halves never need more than four digits.
  char digits[10];
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(place.segment),
                static_cast<unsigned>(place.offset));
  return digits;
}

std::string_view fault_text(int number) {
  // Row order doesn't matter; 8, for example, matches no row and falls through.
  for (const auto& entry : kFaultTable) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

RunError::RunError(int number, std::string text, Place place)
    : number_(number), text_(std::move(text)), place_(place) {}

RunError RunError::fault(int number, Place place) {
  return RunError(number, std::string(fault_text(number)), place);
}

void raise_fault(int number, Place place) { throw RunError::fault(number, place); }

void end_if_requested(SystemState& system) {
  if (system.end_requested()) throw EndRequest{};
}

}  // namespace hof
