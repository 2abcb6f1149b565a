#pragma once
// dorv-batch: one run from a parameter file to two result sheets, without a window.

#include <iosfwd>
#include <string>

namespace dorv {

// Exit statuses of the headless command.
enum BatchExit : int {
  kExitOk = 0,             // calculations complete, or ran out of gas
  kExitUsage = 1,          // the command line could not be understood
  kExitBadInput = 2,       // an input failed the input form's checks
  kExitBadBedFile = 3,     // the bed file was refused; no result file created or changed
  kExitResultFile = 4,     // a result file could not be created or written
  kExitUnsound = 5,        // the run became numerically unsound
  kExitInterrupted = 130,  // stopped by Ctrl-C; the sheets are complete and closed (128 + signal)
};

int RunBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

// The progress line drawn on a terminal (without the leading carriage return): a bar and the
// percentage of simulated time against the end time, the front's location and velocity, and the
// stepping rate. A value that is not finite shows as "n/a".
std::string ProgressLine(double totalTime, double endTime, double frontLoc, double frontVel,
                         double stepsPerSecond);

}  // namespace dorv
