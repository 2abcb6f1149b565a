#pragma once
// summary.csv as the sweep keeps it: the rows and columns of results/SummaryTable.h.

#include "results/SummaryTable.h"

namespace dorv::sweep {

using Row = SummaryRow;

}  // namespace dorv::sweep
