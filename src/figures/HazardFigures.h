#pragma once
// The figures of a sample of cases: exceedance of runout and front with their bands, the spread
// of the final thickness, and the rank correlation of the varied inputs with the measures.

#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/RunFigures.h"
#include "results/ShownCurves.h"
#include "results/SummaryTable.h"
#include "results/SweepStatistics.h"

namespace dorv {

// P(runout > x) and P(front at or beyond X) with their 90 % Wilson bands; with an envelope of
// at least one profile, a last panel of its 5, 50 and 95 %. Unsound and refused cases are named
// in the notes, never counted as runouts.
Figure ExceedanceFigure(const HazardSample& sample, const ThicknessEnvelope* envelope,
                        Warnings& warnings);
// The same, drawing the curves as given (thinned beyond a few thousand points, as the note says),
// and on the front's panel each named location: its share as a disc labelled with its name, its
// band as a whisker (the plain form's one unnamed location is not drawn).
Figure ExceedanceFigure(const HazardSample& sample, const ShownCurves& curves,
                        const ThicknessEnvelope* envelope, Warnings& warnings,
                        const std::vector<LocationShare>& locations = {});

// One panel per measure: a bar (a stem with its disc) from zero to each input's correlation.
Figure SensitivityFigure(const std::vector<SensitivityEntry>& entries, Warnings& warnings);

// One panel per measure of a Saltelli design: for each varied input (numbered in the notes) a
// bar to its first-order index and one to its total index, each with its 90 % bootstrap
// interval as a whisker. Rows of the design left out are counted in the notes and warnings.
Figure SobolFigure(const std::vector<SobolEntry>& entries, const std::vector<std::string>& inputs,
                   Warnings& warnings);

}  // namespace dorv
