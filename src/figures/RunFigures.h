#pragma once
// The figures of one run and of a sweep, built from what was read back.

#include <optional>
#include <string>
#include <vector>

#include "figures/Figure.h"
#include "results/BedPath.h"
#include "results/CellStrength.h"
#include "results/SheetReader.h"
#include "results/SummaryTable.h"

namespace dorv {

// Bed points, location and elevation in metres; empty when no bed could be read.
struct BedLine {
  std::vector<double> loc, elev;
  bool Empty() const { return loc.size() < 2; }
  // Linear between the points; NaN outside them.
  double ElevationAt(double x) const;
};

// Reads the bed file; empty message on success.
std::string ReadBedLine(const std::string& path, BedLine& bed);

// The blocks drawn: the ones nearest each asked time (no block twice), or, when none is asked,
// the first, the last and three evenly between.
std::vector<std::size_t> ChooseBlocks(const OutputSheet& sheet, const std::vector<double>& times);

// What a figure left out or could not show, for the user; also written on the figure.
using Warnings = std::vector<std::string>;

// The thickness of the initial deposit at x, from the header: the parabola over its length.
double InitialThickness(const SheetHeader& h, double x);

// Empty when the bed reaches every node drawn, else what it misses.
std::string BedShortfall(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                         const BedLine& bed);

// Bed line and mud surface (bed elevation plus thickness) at the chosen times. Where the bed does
// not reach a node the surface is left out there, and said so. A thin flow on a long slope
// vanishes into the bed line: `exaggeration` multiplies the thickness, and the figure says so.
Figure ElevationFigure(const OutputSheet& sheet, const BedLine& bed,
                       const std::vector<std::size_t>& blocks, Warnings& warnings,
                       double exaggeration = 1);
// Thickness against distance at the chosen times, as the output window draws it.
Figure ThicknessFigure(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                       Warnings& warnings);
// A remoulding run's yield strength along the deposit at the chosen times, each cell's over its
// extent: `cells` are cells.csv's blocks, one for each of the sheet's.
Figure YieldStrengthFigure(const OutputSheet& sheet, const std::vector<CellStrengthBlock>& cells,
                           const std::vector<std::size_t>& blocks);
// Front location and front velocity against time, one panel each.
Figure FrontFigure(const FrontSheet& sheet, Warnings& warnings);

// The run on the map: the bed's path and, at the chosen times, the nodes of the flow where the
// path file places them. Nodes beyond the path's ends are left out, and said so.
Figure MapFigure(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                 const BedPath& path, Warnings& warnings);
// The path of a bed on the map, its bed points marked.
Figure PathMapFigure(const BedPath& path);
// A bed's profile, its points marked, over the points it was made from when its path file is
// given (samples without data as crosses on the bottom edge).
Figure BedFigure(const BedLine& bed, const BedPath* path);

// The runout the sweep aimed at, with its tolerance (both m).
struct RunoutTarget {
  double observed = 0;
  double tolerance = 0;
};
// What the sweep's description adds to its summary: the inputs sampled or ranged on a log scale,
// by name, and the cases that fit its targets, by the summary's case names.
struct SweepMarks {
  std::vector<std::string> logInputs;
  std::vector<std::string> fitting;
};
// Runout against each varied input, points coloured by outcome; unsound and refused cases as
// crosses on the bottom edge; fitting cases ringed; a log input on a log axis. With two varied
// inputs a last panel maps runout over both.
Figure RunoutFigure(const SweepSummary& summary, const std::optional<RunoutTarget>& target,
                    Warnings& warnings, const SweepMarks& marks = {});

}  // namespace dorv
