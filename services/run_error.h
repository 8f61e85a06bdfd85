// RunError: the one way any operation of the program reports that it cannot do its job.
//
// A fault is raised with raise_fault and never caught below the entry point, which hands it to
// the fault report. It is named by its number (53, "File not found") and carries the place of
// the call that the program's own logic made.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace hof {

// Fault numbers that the program raises, with the texts of fault_text.
enum FaultNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

inline constexpr int kFaultExitStatus = 255;

// The place of a failing call, shown in the report as two groups of four hex digits: that of
// the call site of the program's own logic that the failing operation served, which the repair
// logic fixes for each site. Every service operation that can fail takes the place of the call
// that it serves, and a service that calls another hands it inward.
struct Place {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// "12AB:34CD": four upper-case hex digits, a colon, four upper-case hex digits.
std::string format_place(Place place);

// The text of a fault number; "Unprintable error" for a number the program does not know.
std::string_view fault_text(int number);

class RunError : public std::exception {
 public:
  static RunError fault(int number, Place place);

  int number() const { return number_; }
  const std::string& text() const { return text_; }
  Place place() const { return place_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  RunError(int number, std::string text, Place place);

  int number_;
  std::string text_;
  Place place_;
};

// Ends the run with a fault at the place. Does not return.
[[noreturn]] void raise_fault(int number, Place place);

// A request from outside to end the run (SIGTERM, SIGHUP and the like): no fault, so no report.
// Thrown where a wait or a file operation notices the request, and caught only by the entry
// point, which closes the files, gives the terminal back and ends the process quietly.
struct EndRequest {};

class SystemState;

// Throws EndRequest once a request to end the run has arrived.
void end_if_requested(SystemState& system);

}  // namespace hof
