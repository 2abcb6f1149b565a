#pragma once
// summary.csv as the sweep keeps it: the rows and columns of results/SummaryTable.h.

#include "results/SummaryTable.h"

namespace dorv::study {

using Row = SummaryRow;

}  // namespace dorv::study

// dorv-sweep's namespace, where the study layer began: its code and tests name these as its own.
namespace dorv::sweep {
using namespace dorv::study;
}  // namespace dorv::sweep
