// RunError: the one way any operation of the program reports that it cannot do its job.
//
// A fault is raised with raise_fault and never caught below the entry point, which hands it to
// the fault report. It is named by its number (53, "File not found") and carries the place of
// the call that the program's own logic made.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>  // empty where the compiler lacks what it needs
#include <string>
#include <string_view>

namespace hof {

// The call site that a service operation was called from. Service operations take it as a
// defaulted last argument, so the place is that of the repair logic's own call; a service that
// calls another service hands its own site inward.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// The same facts from the compiler's builtins, for a compiler whose standard library leaves
// std::source_location out (clang 14 with libstdc++: the fuzz build).
class CallSite {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    std::uint_least32_t line = __builtin_LINE(),
                                    std::uint_least32_t column = __builtin_COLUMN(),
                                    const char* function = __builtin_FUNCTION()) noexcept {
    CallSite site;
    site.file_ = file;
    site.line_ = line;
    site.column_ = column;
    site.function_ = function;
    return site;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};
#endif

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

// The place of a failing call, shown in the report as two groups of four hex digits.
struct Place {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

// The place of a call site: the first value names the source file, the second the line and
// column of the call within it. Both are fixed when the program is built.
Place place_of(const CallSite& site);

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

// Ends the run with a fault at the given call site. Does not return.
[[noreturn]] void raise_fault(int number, const CallSite& site);

// A request from outside to end the run (SIGTERM, SIGHUP and the like): no fault, so no report.
// Thrown where a wait or a file operation notices the request, and caught only by the entry
// point, which closes the files, gives the terminal back and ends the process quietly.
struct EndRequest {};

class SystemState;

// Throws EndRequest once a request to end the run has arrived.
void end_if_requested(SystemState& system);

}  // namespace hof
