#pragma once
// dorv-plot: figures of a run from its two sheets and its bed, or of a sweep from its summary.

#include <iosfwd>

namespace dorv {

// Exit statuses of the figure command.
enum PlotExit : int {
  kPlotOk = 0,
  kPlotUsage = 1,       // the command line could not be understood
  kPlotBadInput = 2,    // a sheet or the summary is missing, not one of ours, or incomplete
  kPlotBadBed = 3,      // no usable bed, or one that does not cover the flow; drawn without it
  kPlotFigureFile = 4,  // a figure could not be written; none is left half written
};

// Needs a QGuiApplication (fonts); draws nothing on a screen.
int RunPlot(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dorv
