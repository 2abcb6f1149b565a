#pragma once
// The exit statuses of every command, one meaning each.

namespace dorv::app {

enum ExitStatus : int {
  kExitOk = 0,          // the work is done: a run complete or out of gas, every case of a sweep
                        // run, every figure written
  kExitUsage = 1,       // the command line could not be understood
  kExitInput = 2,       // an input, a sweep description, a sheet or a summary cannot be used
  kExitBed = 3,         // the bed file was refused, or does not cover the flow
  kExitResultFile = 4,  // a result file (sheet, summary, figure) could not be written
  kExitUnsound = 5,     // the run became numerically unsound
};

// A command stopped by a signal exits with this plus the signal's number, as a shell reports a
// program that the signal ended.
inline constexpr int kExitSignalBase = 128;

}  // namespace dorv::app
