#pragma once
// dorv-plot: figures of a run from its two sheets and its bed, or of a sweep from its summary.

#include <iosfwd>

namespace dorv::plot {

// Exits with app::ExitStatus: 0 every figure written; 1 usage; 2 input (a sheet or the summary
// is missing, not one of ours, or incomplete); 3 bed (none usable, or one that does not cover the
// flow: drawn without it); 4 result file (a figure could not be written; none is left half
// written). Needs a QGuiApplication (fonts); draws nothing on a screen.
int RunPlot(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dorv::plot
