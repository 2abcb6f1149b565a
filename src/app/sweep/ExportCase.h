#pragma once
// One case of a sweep as a run of its own: its parameter file and a copy of its bed, which
// dorv-batch runs again with sheets.

#include <iosfwd>

#include "app/sweep/SweepSession.h"

namespace dorv::sweep {

// Writes case opt.exportCase[0] of the sweep in opt.outDir into the folder opt.exportCase[1]:
// dorvparm.prm with the case's values, its sheets going to that folder, and the bed file copied
// beside it. Returns an exit status: 2 for a case or a sweep that is not there, 4 for a folder or
// file that cannot be written.
int ExportCase(const SweepOptions& opt, std::ostream& out, std::ostream& err);

}  // namespace dorv::sweep
