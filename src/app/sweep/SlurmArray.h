#pragma once
// A sweep as a Slurm job array: the batch script and case list, one array task's part of the
// summary, and the merge of the parts into the summary a local run writes.

#include <iosfwd>
#include <string>
#include <vector>

#include "app/sweep/SweepSession.h"

namespace dorv::sweep {

// Why the folder cannot be named in a batch script (a line break in its name); empty when it can.
std::string UnsafeForScript(const std::string& dir);

// Why the --slurm-... options cannot be taken (a time sbatch would not read, a name of unsafe
// characters, a count out of range, or given without --slurm); empty when they can.
std::string SlurmResourceFault(const SweepOptions& opt);

// Writes DIR/sweep.sbatch and DIR/cases.csv for the cases. Returns an exit status.
int WriteSlurmArray(const SweepPlan& plan, const SweepOptions& opt, const std::vector<Case>& cases,
                    Session& session, std::ostream& out);

// What each array task does: part opt.runPart of the sweep in opt.outDir, opt.chunk cases long.
int RunArrayPart(const SweepOptions& opt, std::ostream& out, std::ostream& err);

// Merges the parts of opt.collect into its summary.csv; 4 while cases have no row yet.
int CollectParts(const SweepOptions& opt, std::ostream& out, std::ostream& err);

}  // namespace dorv::sweep
