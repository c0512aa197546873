// Error numbers of failed file steps, the run-time error report, and the halting rule of the
// two programs that ends a run after a failed step.
#pragma once

#include <cstdint>
#include <string>

namespace picture {

// A read that ends before the record is complete, a write that stores less (or a full disk), a
// device fault, and any other failure.
inline constexpr int kShortRead = 100;
inline constexpr int kShortWrite = 101;
inline constexpr int kDeviceFault = 30;
inline constexpr int kOtherFailure = 162;

// The outcome of a file step: number 0 for success, otherwise the error number and the code
// location (segment and offset) of the step that failed.
struct IoFailure {
  int number = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The error number for an errno value of a failed step on a name as the file system sees it
// (the table heads io_errors.cpp); the name tells a missing file from a missing directory.
int ErrorNumberOf(int errno_value, const std::string& disk_name);

// The report for an error number and code location: "Runtime error NNN at SSSS:OOOO." CR LF.
std::string RuntimeErrorReport(int number, std::uint16_t segment, std::uint16_t offset);

// The halting rule of the two programs, on top of the steps' outcomes: a failed step ends the
// program with the run-time error report (IoHalt), a successful one goes on.
void HaltOn(const IoFailure& outcome);

// The same rule in two steps, for a step that records its outcome instead of giving it:
// RecordIoResult keeps the outcome (number 0 for success, otherwise the error number and the
// code location of the failed step), and HaltOnIoError ends the program when it was a failure;
// either way nothing stays recorded after the check. Each thread has its own record. The file
// steps give their outcomes to HaltOn and record none; FileExists clears the record, as it
// leaves no failure for a later check.
void RecordIoResult(int number, std::uint16_t segment, std::uint16_t offset);
void HaltOnIoError();

}  // namespace picture
