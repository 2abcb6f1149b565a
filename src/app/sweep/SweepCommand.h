#pragma once
// dorv-sweep: many cases of one base case, on every core or as a Slurm job array, with a summary
// row per case and the cases that fit an observed runout.

#include <iosfwd>

namespace dorv::sweep {

enum SweepExit : int {
  kExitOk = 0,           // every case ran, whatever its outcome
  kExitUsage = 1,        // the command line could not be understood
  kExitBadSweep = 2,     // the sweep description cannot be understood, or is not this folder's
  kExitSummary = 4,      // the summary (or a kept sheet) cannot be written, or is not complete
  kExitInterrupt = 130,  // stopped by Ctrl-C; finished rows kept
  kExitTerminate = 143,  // stopped by SIGTERM; finished rows kept (SIGHUP: 129)
};

int RunSweep(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dorv::sweep
