#pragma once
// dorv-sweep: many cases of one base case, on every core or as a Slurm job array, with a summary
// row per case and the cases that fit an observed runout.

#include <iosfwd>

namespace dorv::sweep {

// Exits with app::ExitStatus: 0 when every case ran, whatever its outcome; 1 usage; 2 input (the
// sweep description cannot be understood, or is not this folder's); 4 result file (the summary or
// a kept sheet cannot be written, or a collect is not complete); 128 + signal when stopped, the
// finished rows kept.
int RunSweep(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dorv::sweep
