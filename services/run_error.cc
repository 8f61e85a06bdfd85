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

// FNV-1a over the bytes of a text, folded to 16 bits.
std::uint16_t fold16(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// The file name without its folders, so that a place does not depend on where the tree was built.
std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Place place_of(const CallSite& site) {
  // Line in the upper bits, column in the lower six: distinct for the call sites of one file
  // as long as a file stays below 1,024 lines and two calls on one line are 64 columns apart
  // at most, which small one-topic files keep.
  const auto offset = static_cast<std::uint16_t>((site.line() << 6) ^ (site.column() & 0x3F));
  return Place{fold16(base_name(site.file_name())), offset};
}

std::string format_place(Place place) {
  char digits[10];
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(place.segment),
                static_cast<unsigned>(place.offset));
  return digits;
}

std::string_view fault_text(int number) {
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

void raise_fault(int number, const CallSite& site) {
  throw RunError::fault(number, place_of(site));
}

void end_if_requested(SystemState& system) {
  if (system.end_requested()) throw EndRequest{};
}

}  // namespace hof
